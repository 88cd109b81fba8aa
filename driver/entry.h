// The entry of both programs on the system they run on: the arguments as the system gives them,
// the run, and the system's last step, which every ending takes, the refusal of an argument
// among them (on Windows, the wait of a window of the program's own, so that its last words can
// be read before it closes).
#pragma once

#include <string>
#include <string_view>

#include "platform/system.h"

namespace mendex {

// What `program` says, on standard error, of an argument it cannot take.
std::string UnreadableArgumentWords(std::string_view program,
                                    const ProgramArguments::Unreadable& argument);

// Runs `run(system, words)` on the program's arguments and returns its exit status; or, where
// the system found an argument the program cannot take, refuses it with `refused_status`. Then
// the system's last step (FinishProcess), either way.
template <typename NativeSystem, typename Run>
int RunProgram(NativeSystem& system, const ProgramArguments& arguments, std::string_view program,
               int refused_status, Run run) {
  int status = refused_status;
  if (arguments.unreadable) {
    system.WriteError(UnreadableArgumentWords(program, *arguments.unreadable));
  } else {
    status = run(system, arguments.words);
  }
  FinishProcess(system);
  return status;
}

}  // namespace mendex
