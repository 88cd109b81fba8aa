#include "testing/scripted_system.h"

namespace mendex::testing {

// Out of line, so that its thunks are emitted once (see BrowserSystem's).
ScriptedSystem::~ScriptedSystem() = default;

}  // namespace mendex::testing
