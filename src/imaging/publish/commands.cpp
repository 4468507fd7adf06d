#include "imaging/publish/commands.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "lib/app_state.hpp"
#include "lib/command_table.hpp"

namespace imaging::publish {

void register_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  table.add_immediate(
      "cancel_upload",
      [](lib::AppState& state, const std::string& engagement_id) -> lib::CommandResult {
        // Any id gets a flag: work that starts later for it sees the cancel
        // until it clears the flag itself.
        state.cancel_flag_for(engagement_id)->exchange(true);
        return lib::Json(nullptr);
      },
      param::State<lib::AppState>{"state"}, param::Arg<std::string>{"engagementId"});
}

}  // namespace imaging::publish
