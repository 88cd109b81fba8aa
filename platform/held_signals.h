// Keeps the signals that interrupt a run from landing in the middle of something that must be
// done whole: they are held while a HeldSignals lives and take effect when it ends.
#pragma once

#include "platform/system.h"

namespace mendex {

class HeldSignals {
 public:
  explicit HeldSignals(Signals& signals) : signals_(signals) { signals_.HoldSignals(); }
  ~HeldSignals() { signals_.ReleaseSignals(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  Signals& signals_;
};

}  // namespace mendex
