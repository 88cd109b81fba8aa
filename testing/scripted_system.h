// A System for driving a whole run in-process: the console is scripted (typed lines in, output
// collected) and the files are real ones in a directory of the test's. Faults come from a
// FaultSystem in front of it.
#pragma once

#include <string>

#include "io/scripted_streams.h"
#include "platform/native_system.h"
#include "platform/system_wrapper.h"

namespace mendex::testing {

// The native System of a folder, made before the wrapper that passes the files on to it.
struct FolderFiles {
  explicit FolderFiles(NativeFolder folder) : native(folder) {}
  NativeSystem native;
};

class ScriptedSystem final : private FolderFiles, public ScriptedStreams, public FilesWrapper {
 public:
  // Files are relative to `folder`; `input` is what the user types, lines ended by "\n".
  ScriptedSystem(NativeFolder folder, std::string input)
      : FolderFiles(folder), ScriptedStreams(std::move(input)), FilesWrapper(native) {}
  ~ScriptedSystem() override;

  // The files, for what a test does to them beyond the program's own calls.
  NativeSystem& files() { return native; }
};

}  // namespace mendex::testing
