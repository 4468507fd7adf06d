#pragma once
// The corpus tools' cull sink: each event becomes one line on standard
// error, beside the tools' own progress, so standard output keeps only
// their results.
#include <string>

#include "imaging/culling/events.hpp"

namespace scratch_cull {

/// "  [cull] bucket C/T — kept=K rejected=R review=U" after each bucket and
/// "  [cull] cancelled after C buckets" on a cancel. Holds no state.
class StderrProgressEmitter final : public imaging::culling::CullEventSink {
 public:
  void progress(const imaging::culling::CullProgressEvent& event) override;
  void cancelled(const imaging::culling::CullCancelledEvent& event) override;

  static std::string progress_line(const imaging::culling::CullProgressEvent& event);
  static std::string cancelled_line(const imaging::culling::CullCancelledEvent& event);
};

}  // namespace scratch_cull
