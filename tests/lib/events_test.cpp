/*
 * Checks the path of an event from a typed payload to the emitter. `lib::emit` takes the payload
 * type declared for the event, writes it as JSON and hands name and text to the emitter of the app
 * handle; a failure on the way becomes one log warning and never reaches the caller. Recording and
 * throwing emitters stand at the end of that path, and payloads with failing writers at its start.
 * The last test covers taking a lock after its holder threw.
 */
#include "lib/events.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/lock_recover.hpp"
#include "lib/dispatch_probe.hpp"
#include "logging/log_capture.hpp"

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;
using lib::Event;

struct Progress {
  std::string engagement_id;
  int done = 0;
};
// Found through argument-dependent lookup, so it must stay in the namespace of `Progress`.
// `Progress{"e1", 2}` becomes {"engagementId":"e1","done":2}.
void to_json(nlohmann::ordered_json& out, const Progress& p) {
  out = nlohmann::ordered_json{{"engagementId", p.engagement_id}, {"done", p.done}};
}

// A payload whose writer fails in the way asked for.
struct Probe {
  enum class Writer { Fine, InvalidUtf8, ThrowsStdException, ThrowsInt } writer = Writer::Fine;
};
void to_json(nlohmann::ordered_json& out, const Probe& p) {
  switch (p.writer) {
    case Probe::Writer::Fine: out = nlohmann::ordered_json{{"done", 1}}; return;
    // Storing these bytes succeeds; the JSON library checks UTF-8 only when the value is turned
    // into text, so this payload fails one step later than the throwing ones.
    case Probe::Writer::InvalidUtf8: out = "\xff\xfe"; return;
    case Probe::Writer::ThrowsStdException: throw std::runtime_error("writer failed");
    // An int is not a `std::exception`, so only a catch-all handler can stop it.
    case Probe::Writer::ThrowsInt: throw 42;
  }
}

}  // namespace

// No area declares these two payloads yet; the tests give them payloads of
// their own.
template <>
struct lib::EventPayload<Event::CullFinished> {
  using type = Progress;
};
// A specialization must be declared before the first use that would instantiate it, so both stand
// above the checks and tests that emit these events.
template <>
struct lib::EventPayload<Event::BucketProgress> {
  using type = Probe;
};

namespace {

// Turns "does this call compile" into a value for the assertions below. That works only while
// `lib::emit` refuses a wrong payload in its declaration; an error inside its body would stop the
// build instead of giving false.
template <Event E, class P>
concept Emittable = requires(const lib::AppHandle& app, const P& payload) { lib::emit<E>(app, payload); };
static_assert(Emittable<Event::CullFinished, Progress>);
static_assert(!Emittable<Event::CullFinished, Probe>, "another event's payload");
static_assert(!Emittable<Event::CullFinished, nlohmann::ordered_json>, "untyped JSON");
static_assert(!Emittable<Event::IngestProgress, Progress>, "an event without a declared payload");

lib::AppConfig config_with(std::shared_ptr<lib::EventEmitter> emitter) {
  lib::AppConfig config;
  config.emitter = std::move(emitter);
  return config;
}

// Members are initialized in declaration order, so the emitter must stay above the handle that is
// built from it. The fixture keeps its own share to read the recorded events.
struct Fixture {
  std::shared_ptr<test_support::RecordingEmitter> emitter = std::make_shared<test_support::RecordingEmitter>();
  lib::AppHandle app{config_with(emitter)};
};

TEST(Events, NamesFollowTheEnumeration) {
  const std::vector<std::pair<Event, std::string_view>> expected = {
      {Event::CullProgress, "cull-progress"},
      {Event::CullCancelled, "cull-cancelled"},
      {Event::CullFinished, "cull-finished"},
      {Event::IngestProgress, "ingest-progress"},
      {Event::ModelDownloadProgress, "model-download-progress"},
      {Event::GalleryPublishProgress, "gallery-publish-progress"},
      {Event::BridgeSendProgress, "bridge-send-progress"},
      {Event::BridgeInboxEvent, "bridge-inbox-event"},
      {Event::BridgeStatusEvent, "bridge-status-event"},
      {Event::BucketProgress, "bucket-progress"},
  };
  // Stops the test on a mismatch, since the loop indexes both lists with one counter.
  ASSERT_EQ(expected.size(), lib::k_event_names.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lib::event_name(expected[i].first), expected[i].second);
    EXPECT_EQ(lib::k_event_names[i], expected[i].second);
  }
  // The ten events are numbered 0 to 9, so 10 is the first number without a name.
  EXPECT_EQ(lib::event_name(static_cast<Event>(10)), "");
}

TEST(Emit, EveryEventEmitsUnderItsName) {
  Fixture f;
  // Goes below the typed `emit`, because some events have no declared payload and could not be
  // emitted through it.
  for (std::size_t i = 0; i < lib::k_event_names.size(); ++i)
    lib::detail::emit_written(f.app, static_cast<Event>(i), [i](auto& out) { out = {{"i", i}}; });
  Events expected;
  for (std::size_t i = 0; i < lib::k_event_names.size(); ++i)
    expected.emplace_back(lib::k_event_names[i], R"({"i":)" + std::to_string(i) + "}");
  EXPECT_EQ(f.emitter->events(), expected);

  lib::emit<Event::CullFinished>(f.app, Progress{"e1", 2});
  EXPECT_EQ(f.emitter->events().back(), (std::pair<std::string, std::string>{"cull-finished",
                                                                             R"({"engagementId":"e1","done":2})"}));
}

TEST(Emit, WithoutTargetsEmittingStillSucceeds) {
  const lib::AppHandle app;
  // A handle without an emitter counts as success, not as a failed delivery.
  EXPECT_TRUE(app.emit("cull-progress", nlohmann::ordered_json::object()));
  lib::emit<Event::CullFinished>(app, Progress{});
}

// An emitter whose delivery throws: a bug of the shell, paid for by nobody
// but the log.
class ThrowingEmitter : public lib::EventEmitter {
 public:
  explicit ThrowingEmitter(bool std_exception) : std_exception_(std_exception) {}
  base::Result<void, std::string> deliver(std::string_view, std::string_view) override {
    // The two throws differ in what the log can say: this one carries a text, while the int below
    // is logged as a non-string payload.
    if (std_exception_) throw std::runtime_error("web view destroyed");
    throw 7;
  }

 private:
  bool std_exception_;
};

// The messages of the captured warnings, after the time stamp.
std::vector<std::string> warnings(lf_test::LogCapture& log) {
  // Capturing ends before the events are read.
  log.stop();
  std::vector<std::string> out;
  for (const auto& event : log.events()) {
    // A message without the tag is kept whole, so it shows up as a difference in the comparison
    // instead of being lost.
    const auto at = event.message.find("[ipc::emit]");
    out.push_back(at == std::string::npos ? event.message : event.message.substr(at));
  }
  return out;
}

TEST(Emit, EachFailureIsOneWarningAndGoesNoFurther) {
  lf_test::LogCapture log;
  Fixture f;
  using W = Probe::Writer;
  f.emitter->fail_with("web view gone");
  lib::emit<Event::BucketProgress>(f.app, Probe{W::Fine});
  // The emitter counts an attempt before it fails, so this shows that delivery was tried.
  EXPECT_EQ(f.emitter->attempts(), 1);

  // Payloads that cannot be written never reach the emitter.
  lib::emit<Event::BucketProgress>(f.app, Probe{W::InvalidUtf8});
  lib::emit<Event::BucketProgress>(f.app, Probe{W::ThrowsStdException});
  lib::emit<Event::BucketProgress>(f.app, Probe{W::ThrowsInt});
  lib::detail::emit_written(f.app, static_cast<Event>(10), [](auto& out) { out = nullptr; });
  // Still 1 after four more emits: three payloads that could not be written and one event without
  // a name.
  EXPECT_EQ(f.emitter->attempts(), 1);
  // The plain `emit` reports the bad name, which contains a space, to its caller. It adds no line
  // to the expected warnings.
  EXPECT_FALSE(f.app.emit("cull progress", nlohmann::ordered_json::object()));
  EXPECT_EQ(f.emitter->attempts(), 1);

  // Yields the last two expected warnings, in this order.
  for (const bool std_exception : {true, false}) {
    const lib::AppHandle throwing(config_with(std::make_shared<ThrowingEmitter>(std_exception)));
    lib::emit<Event::BucketProgress>(throwing, Probe{W::Fine});
  }

  const std::vector<std::string> expected = {
      "[ipc::emit][WARN] failed to emit bucket-progress: web view gone",
      "[ipc::emit][WARN] failed to emit bucket-progress: [json.exception.type_error.316] invalid UTF-8 byte at "
      "index 0: 0xFF",
      "[ipc::emit][WARN] failed to emit bucket-progress: writer failed",
      "[ipc::emit][WARN] failed to emit bucket-progress: <non-string panic payload>",
      "[ipc::emit][WARN] failed to emit event 10: no event has that number",
      "[ipc::emit][WARN] failed to emit bucket-progress: web view destroyed",
      "[ipc::emit][WARN] failed to emit bucket-progress: <non-string panic payload>",
  };
  EXPECT_EQ(warnings(log), expected);
}

TEST(AppEventSink, ForwardsItsPayloadsUnderItsEventFromAnyThread) {
  Fixture f;
  lib::AppEventSink<Event::CullFinished> sink(f.app);
  // The call goes through the base interface, so it also checks that the typed sink overrides it.
  lib::EventSink<Event::CullFinished>& producer = sink;
  std::thread([&] { producer.emit_event(Progress{"e1", 3}); }).join();
  EXPECT_EQ(f.emitter->events(), (Events{{"cull-finished", R"({"engagementId":"e1","done":3})"}}));
}

TEST(LockRecover, TakesALockWhoseHolderFailed) {
  std::mutex mutex;
  std::vector<int> data{1, 2};
  std::thread([&] {
    // The exception must be caught inside the thread, since one that leaves a thread's function
    // ends the process. Unwinding destroys the guard first, and the 3 already added stays in
    // `data`.
    try {
      const auto guard = base::lock_recover(mutex);
      data.push_back(3);
      throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
  }).join();
  const auto guard = base::lock_recover(mutex);
  EXPECT_TRUE(guard.owns_lock());
  EXPECT_EQ(data, (std::vector<int>{1, 2, 3}));
}

}  // namespace
