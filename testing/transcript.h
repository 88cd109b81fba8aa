// The fixed texts of what mendex prints, for comparing whole transcripts byte for byte.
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

// The four lines of a V line that names another version than this program's, with the given
// second line (which a long version moves onto two).
inline std::string VersionMismatchLines(const std::string& second_line) {
  return Lines({"Patch program version mismatch!  Your patch data is designed to be used",
                second_line,
                "You need to get the correct version of the MENDEX program from Quorrel",
                "Publishing before you can make this patch."});
}

inline std::string VersionMismatch(const std::string& patch_version) {
  return VersionMismatchLines("with MENDEX version " + patch_version +
                              " but you are using version 1.1.");
}

// What a C line shows before its question.
inline std::string Compatibility(const std::string& versions) {
  return Lines({"This patch file is designed to make changes to the following Korvex",
                "version(s) only: " + versions + ".", "",
                "If you do not have one of these versions, you need to get a different patch",
                "data file from Quorrel Publishing and use it instead.", ""});
}

// The C line's question, as printed before the answer.
inline const std::string kContinueQuestion =
    "Do you wish to continue using this patch file (Y/N)? ";

// A target file refused because its old bytes differ, with the support hint.
inline std::string WrongFileReport(const std::string& name) {
  return Lines({"The version of " + name + " that you are trying to patch is not the",
                "same one that this patch data was designed for!"}) +
         SupportHintLines();
}

// A target file refused because it lacks the signature, with the support hint.
inline std::string MissingSignatureReport(const std::string& name) {
  return Lines({"The version of " + name + " that you are trying to patch does not",
                "appear to be the same one that this patch data was designed for!"}) +
         SupportHintLines();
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
