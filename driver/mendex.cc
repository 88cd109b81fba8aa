#include "driver/mendex.h"

#include <new>

#include "diagnostics/termination.h"
#include "driver/run_loop.h"
#include "driver/start_up.h"
#include "driver/usage.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "platform/run_end.h"
#include "session/patch_session.h"

namespace mendex {

int RunMendex(System& system, std::string_view command_tail) {
  PatchSession session;
  return RunMendex(system, command_tail, session);
}

int RunMendex(System& system, std::string_view command_tail, PatchSession& session) {
  Platform platform(system);
  try {
    // The run-wide error trap: armed before the first statement, it turns any failed platform
    // operation into a numbered patch data error.
    try {
      if (ShowUsageOrVersion(platform, command_tail)) return kExitComplete;
      StartUp(session, platform, command_tail);
      RunPatchSequence(session, platform);
      return kExitComplete;
    } catch (const PlatformFailure& failure) {
      EnterErrorTrap(session, platform, failure);
    } catch (const std::bad_alloc&) {
      EnterErrorTrap(session, platform, PlatformFailure{kOutOfMemory, {}, {}});
    }
  } catch (const RunEnded& end) {
    return end.exit_status;
  }
}

}  // namespace mendex
