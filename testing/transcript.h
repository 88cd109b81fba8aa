// The fixed parts of what mendex prints, for comparing whole transcripts byte for byte.
#pragma once

#include <initializer_list>
#include <string>

namespace mendex::testing {

// The lines joined, each ended by "\n".
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The banner and the start of the patch sequence, for a name given on the command line.
inline std::string Opening(const std::string& patch_file_name) {
  return Lines({"Korvex Patch Program Version 1.1", "",
                "Beginning patch sequence using patch file " + patch_file_name + ".", ""});
}

inline std::string Completion() { return Lines({"", "Patch sequence complete.", ""}); }

inline std::string MissingEndWarning() {
  return Lines({"Warning: Patch sequence was not terminated with an END command."});
}

inline std::string Terminated() { return Lines({"", "Program terminated."}); }

inline std::string SupportHintLines() {
  return Lines({"", "Make sure that you have entered all of the patch data correctly.  If so,",
                "contact Technical Support at Quorrel Publishing for more information."}) +
         Terminated();
}

// The report of a patch data error other than 2001.
inline std::string ErrorReport(int code) {
  return "Patch data error " + std::to_string(code) + " has occurred!\n" + SupportHintLines();
}

// The report of error 2001 for a line short enough to follow on the same console line.
inline std::string MissingPartReport(const std::string& line) {
  return "Patch data error 2001 has occurred in: " + line + "\n" + SupportHintLines();
}

}  // namespace mendex::testing
