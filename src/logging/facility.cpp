#include "logging/facility.hpp"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "logging/log_line.hpp"
#include "logging/target_filter.hpp"

namespace logging {
namespace {

// One above the highest level: nothing is enabled.
constexpr std::uint8_t k_off = static_cast<std::uint8_t>(Level::Error) + 1;
constexpr std::uint8_t k_min_level = static_cast<std::uint8_t>(Level::Info);

// Read by every logging call and by signal handlers.
std::atomic<std::uint8_t> g_min_level{k_off};
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

struct Facility {
  std::shared_ptr<spdlog::logger> logger;  // standard output and the log file; null: neither
  std::unique_ptr<EventForwarder> events;  // null: no interface callback
};

// Init and shutdown one at a time; never held while a record is written.
std::mutex g_lifecycle;
// Guards g_facility only for the moment it is copied or swapped.
std::mutex g_current;
std::shared_ptr<Facility> g_facility;

struct CrashRecord {
  CrashOutputs outputs;
  std::string path;
};
std::atomic<const CrashOutputs*> g_crash_outputs{nullptr};

// A signal handler may still hold a record published by an earlier init, so
// none is ever freed. Reached through a pointer so that exit does not free
// them either.
std::vector<std::unique_ptr<CrashRecord>>& published_crash_records() {
  static auto* records = new std::vector<std::unique_ptr<CrashRecord>>();
  return *records;
}

spdlog::level::level_enum to_spdlog(Level level) {
  using enum Level;
  switch (level) {
    case Trace: return spdlog::level::trace;
    case Debug: return spdlog::level::debug;
    case Info: return spdlog::level::info;
    case Warn: return spdlog::level::warn;
    case Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

std::shared_ptr<Facility> current_facility() {
  std::lock_guard lock(g_current);
  return g_facility;
}

std::shared_ptr<spdlog::logger> make_logger(const LogConfig& config, std::string& file_path) {
  std::vector<spdlog::sink_ptr> sinks;
  if (config.to_stdout) sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
  if (!config.log_dir.empty()) {
    try {
      std::error_code ignored;
      std::filesystem::create_directories(config.log_dir, ignored);
      const auto path = (config.log_dir / (config.file_stem + ".log")).string();
      sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
          path, config.max_file_bytes, k_files_kept - 1));
      file_path = path;
    } catch (...) {
      // An unwritable log directory leaves the other outputs working.
    }
  }
  if (sinks.empty()) return nullptr;
  auto logger = std::make_shared<spdlog::logger>("lumenfold", sinks.begin(), sinks.end());
  // The line is complete when it arrives: the sinks add only the line feed.
  logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
      "%v", spdlog::pattern_time_type::utc, "\n"));
  logger->set_level(spdlog::level::trace);
  // Every line reaches the file at once, so that a crash loses none and a
  // crash report written straight to the file lands after them.
  logger->flush_on(spdlog::level::trace);
  // A failed write or rotation is ours to swallow, not spdlog's to print.
  logger->set_error_handler([](const std::string&) {});
  return logger;
}

void shutdown_locked() noexcept {
  std::shared_ptr<Facility> old;
  {
    std::lock_guard lock(g_current);
    g_min_level.store(k_off);
    g_crash_outputs.store(nullptr);
    old = std::move(g_facility);
  }
  if (!old) return;
  try {
    if (old->events) old->events->stop();
    if (old->logger) old->logger->flush();
  } catch (...) {
  }
}

}  // namespace

bool enabled(Level level) noexcept {
  return static_cast<std::uint8_t>(level) >= g_min_level.load(std::memory_order_relaxed);
}

bool active() noexcept { return g_min_level.load(std::memory_order_relaxed) != k_off; }

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level) || !target_passes(target)) return;
  try {
    const auto facility = current_facility();
    if (!facility) return;
    std::string line = format_log_line(stamp_now(), target, level, message);
    if (facility->logger)
      facility->logger->log(to_spdlog(level), spdlog::string_view_t(line.data(), line.size()));
    if (facility->events && !EventForwarder::on_forwarder_thread())
      facility->events->post(std::move(line), static_cast<int>(level));
  } catch (...) {
    // Logging never fails the code that logs.
  }
}

void init(LogConfig config) noexcept {
  std::lock_guard life(g_lifecycle);
  shutdown_locked();
  try {
    auto facility = std::make_shared<Facility>();
    std::string file_path;
    try {
      facility->logger = make_logger(config, file_path);
    } catch (...) {
    }
    if (config.on_event) {
      try {
        facility->events = std::make_unique<EventForwarder>(std::move(config.on_event));
      } catch (...) {
        // No thread for the interface: the other outputs still work.
      }
    }
    auto record = std::make_unique<CrashRecord>();
    record->path = std::move(file_path);
    record->outputs.to_stdout = config.to_stdout;
    record->outputs.file_path = record->path.empty() ? nullptr : record->path.c_str();
    const CrashOutputs* outputs = &record->outputs;
    published_crash_records().push_back(std::move(record));

    std::lock_guard lock(g_current);
    g_facility = std::move(facility);
    g_crash_outputs.store(outputs);
    g_min_level.store(k_min_level);
  } catch (...) {
    // Out of memory while starting: logging stays off.
  }
}

void flush() noexcept {
  try {
    if (const auto facility = current_facility(); facility && facility->logger) facility->logger->flush();
  } catch (...) {
  }
}

void shutdown() noexcept {
  std::lock_guard life(g_lifecycle);
  shutdown_locked();
}

const CrashOutputs* crash_outputs() noexcept { return g_crash_outputs.load(); }

}  // namespace logging
