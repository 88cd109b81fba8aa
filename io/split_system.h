// The standard streams and the signals of one System with the files of another: a run that
// talks to the user for real while its files are held in a MemorySystem, and so writes,
// creates and deletes nothing on the disk.
#pragma once

#include "platform/system_wrapper.h"

namespace mendex {

class SplitSystem final : public SystemWrapper {
 public:
  SplitSystem(System& streams, System& files) : SystemWrapper(files), streams_(streams) {}

  void WriteOutput(std::string_view bytes) override { streams_.WriteOutput(bytes); }
  InputLine ReadInputLine(std::string* line) override { return streams_.ReadInputLine(line); }
  bool InputIsTerminal() override { return streams_.InputIsTerminal(); }
  bool OutputIsTerminal() override { return streams_.OutputIsTerminal(); }
  bool ErrorIsTerminal() override { return streams_.ErrorIsTerminal(); }
  bool TerminalShowsUtf8() override { return streams_.TerminalShowsUtf8(); }
  void WriteError(std::string_view message) noexcept override { streams_.WriteError(message); }
  void ClearScreen() override { streams_.ClearScreen(); }

  void HoldSignals() override { streams_.HoldSignals(); }
  void ReleaseSignals() noexcept override { streams_.ReleaseSignals(); }

 private:
  System& streams_;
};

}  // namespace mendex
