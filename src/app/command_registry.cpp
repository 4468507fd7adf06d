#include "app/command_registry.hpp"

#include "app/commands.hpp"
#include "commands/commands.hpp"
#include "imaging/bucketing/commands.hpp"
#include "imaging/culling/commands.hpp"
#include "imaging/edit_bridge/commands.hpp"
#include "imaging/finalize/commands.hpp"
#include "imaging/ingest/camera_offsets.hpp"
#include "imaging/ingest/commands.hpp"
#include "imaging/model_install/commands.hpp"
#include "imaging/publish/commands.hpp"
#include "integrations/google_calendar/commands.hpp"

namespace app {

const lib::CommandTable& command_table() {
  // Built once and never destroyed: command tasks may still be running when
  // static destructors run at exit. Each area adds its commands through its
  // own `register_commands`, listed here and nowhere else.
  static const lib::CommandTable* table = [] {
    auto* t = new lib::CommandTable();
    app::register_commands(*t);
    commands::register_commands(*t);
    imaging::bucketing::register_commands(*t);
    imaging::culling::register_commands(*t);
    imaging::edit_bridge::register_commands(*t);
    imaging::finalize::register_commands(*t);
    imaging::ingest::register_commands(*t);
    imaging::ingest::camera_offsets::register_commands(*t);
    imaging::model_install::register_commands(*t);
    imaging::publish::register_commands(*t);
    integrations::google_calendar::register_commands(*t);
    return t;
  }();
  return *table;
}

}  // namespace app
