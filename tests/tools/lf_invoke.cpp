// Test-only harness: runs one command through the same dispatcher as the
// desktop shell, headless.
//
//   lf_invoke [--data-dir D] COMMAND 'JSON-ARGS'
//
// Prints every emitted event as a line {"event":name,"payload":...} and the
// call's answer (the result, the command error or the shell's rejection) as
// one JSON line; exits 0 for a result, 1 for an error, 2 for a bad command
// line. Like the application it runs the setup hook first and removes its run
// marker at the end.
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_env.hpp"
#include "app/command_registry.hpp"
#include "app/on_setup.hpp"
#include "app/platform_services.hpp"
#include "app/run_marker.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_call.hpp"
#include "lib/invoke_handler.hpp"

namespace {

// Events arrive from any thread; each line is written whole.
class LinePrinter final : public lib::EventEmitter {
 public:
  base::Result<void, std::string> deliver(std::string_view name, std::string_view payload_json) override {
    line("{\"event\":" + lib::json_string(name) + ",\"payload\":" + std::string(payload_json) + "}");
    return {};
  }
  void line(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

int usage() {
  std::fputs("usage: lf_invoke [--data-dir D] COMMAND 'JSON-ARGS'\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int next = 1;
  std::optional<std::filesystem::path> data_dir;
  if (argc > next && std::string_view(argv[next]) == "--data-dir") {
    if (argc <= next + 1) return usage();
    data_dir = argv[next + 1];
    next += 2;
  }
  if (argc - next != 2) return usage();
  const std::string command = argv[next];
  const auto args = nlohmann::ordered_json::parse(argv[next + 1], nullptr, false);
  if (args.is_discarded()) {
    std::fprintf(stderr, "lf_invoke: the arguments are not JSON: %s\n", argv[next + 1]);
    return 2;
  }

  auto printer = std::make_shared<LinePrinter>();
  lib::AppConfig config;
  config.emitter = printer;
  const lib::AppHandle app(config);
  app::install_platform_services(app, app::identity_for(app::build_env()).identifier, data_dir,
                                 std::filesystem::path(LF_RAW_RENDER_HELPER_PATH));
  const auto startup = app::on_setup(app);

  auto answered = std::make_shared<std::promise<lib::Answer>>();
  auto answer_ready = answered->get_future();
  lib::dispatch_call(app,
                    lib::make_call(command, args, lib::Resolver([answered](lib::Answer answer) {
                                     answered->set_value(std::move(answer));
                                   })),
                    app::command_table());
  const auto answer = answer_ready.get();
  printer->line(answer.json);

  startup.wait();
  if (const auto marker = app.try_state<app::run_marker::RunMarkerState>()) app::run_marker::end_run(marker->data_dir());
  return answer.kind == lib::AnswerKind::Resolved ? 0 : 1;
}
