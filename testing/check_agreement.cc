/*
 * Runs one patch over two copies of the same files, once for real and once with --check, and
 * reduces each transcript to a RunOutcome: the blocks, each with its line number, file name and
 * kind, and how the run ended. Each of the two programs has a reader of its own, since they word
 * things differently and the blocks of the real run come on its error stream. Both readers must
 * spell kinds and ends alike, for the outcomes to be comparable.
 */
#include "testing/check_agreement.h"

#include <string_view>
#include <vector>

#include "testing/temp_dir.h"

namespace mendex::testing {
namespace {

// A last line without its newline is kept, empty lines between others are too, and a closing
// newline adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The line number after "FIX.PAT:" at the start of `line`, and what follows its ": ".
bool Placed(const std::string& line, int& number, std::string& rest) {
  const std::string_view prefix = "FIX.PAT:";
  if (line.rfind(prefix, 0) != 0) return false;
  // The search starts past the prefix, so that the prefix's own colon is not found.
  const std::size_t colon = line.find(": ", prefix.size());
  if (colon == std::string::npos) return false;
  const std::string digits = line.substr(prefix.size(), colon - prefix.size());
  // Only digits may reach std::stoi, which throws on text. A line such as "FIX.PAT: some words:
  // more" is turned away here, and OutcomeOfCheck can still read it for the run's end.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  number = std::stoi(digits);
  rest = line.substr(colon + 2);
  return true;
}

// The number of the "Patch data error N has occurred" in a transcript, or 0.
int ErrorNumberIn(const std::string& transcript) {
  const std::string_view marker = "Patch data error ";
  const std::size_t at = transcript.find(marker);
  // std::stoi stops at the space after the digits.
  return at == std::string::npos ? 0 : std::stoi(transcript.substr(at + marker.size()));
}

}  // namespace

RunOutcome OutcomeOfMendex(const ProcessResult& run) {
  RunOutcome outcome;
  for (const std::string& line : LinesOf(run.errors)) {
    int number;
    std::string rest;
    if (!Placed(line, number, rest)) continue;
    const std::size_t name_end = rest.find(": offset ");
    // Searching from "byte" passes the colon after the name: "A.EXE: offset 16, 2 bytes: written"
    // gives "written".
    const std::size_t what = rest.find(": ", rest.find("byte"));
    if (name_end == std::string::npos || what == std::string::npos) continue;
    const std::string done = rest.substr(what + 2);
    // Words not listed stay as they are, so that an unexpected result shows up as a difference
    // instead of being lost.
    const std::string kind = done == "written" || done == "finished"         ? "write"
                             : done == "already present"                     ? "present"
                             : done == "old bytes checked, nothing to write" ? "checked"
                             : done == "nothing to write"                    ? "nothing"
                             : done.rfind("refused", 0) == 0                 ? "refused"
                             : done.rfind("passed over", 0) == 0             ? "passed over"
                                                                             : done;
    outcome.blocks.insert({number, rest.substr(0, name_end), kind});
  }
  if (run.exit_status == 0) {
    outcome.end = "complete";
  } else if (run.output.find("However, none of these files are present") != std::string::npos) {
    outcome.end = "none here";
  } else {
    const int error = ErrorNumberIn(run.output);
    // Error 3 gives "stop error 3", the same text that OutcomeOfCheck builds from "(error 3)".
    outcome.end = "stop" + (error != 0 ? " error " + std::to_string(error) : "");
  }
  return outcome;
}

RunOutcome OutcomeOfCheck(const ProcessResult& check) {
  RunOutcome outcome;
  for (const std::string& line : LinesOf(check.output)) {
    int number;
    std::string rest;
    if (Placed(line, number, rest)) {
      const bool note = rest.rfind("note: ", 0) == 0;
      const bool error = rest.rfind("error: ", 0) == 0;
      if (!note && !error) continue;
      // The lengths of "note: " and "error: ".
      rest = rest.substr(note ? 6 : 7);
      const std::size_t name_end = rest.find(": ");
      if (name_end == std::string::npos) continue;
      const std::string name = rest.substr(0, name_end);
      const std::string said = rest.substr(name_end + 2);
      std::string kind;
      if (note && said.rfind("write", 0) == 0) kind = "write";
      if (note && said == "already present") kind = "present";
      if (note && said == "old bytes checked, nothing to write") kind = "checked";
      if (note && said == "nothing to write") kind = "nothing";
      if (error && said.rfind("refused: the old bytes differ", 0) == 0) kind = "refused";
      if (note && said.rfind("passed over", 0) == 0) kind = "passed over";
      if (!kind.empty()) outcome.blocks.insert({number, name, kind});
      // A placed line is never read for the run's end, whatever its words.
      continue;
    }
    if (line.find(": mendex would complete: ") != std::string::npos) outcome.end = "complete";
    if (line.find(": none of the target files is here") != std::string::npos) {
      outcome.end = "none here";
    }
    if (line.find(": mendex would stop at line ") != std::string::npos) {
      outcome.end = "stop";
      const std::size_t error = line.rfind("(error ");
      if (error != std::string::npos) {
        // Skips the 7 characters of "(error "; std::stoi then stops at the bracket.
        outcome.end += " error " + std::to_string(std::stoi(line.substr(error + 7)));
      }
    }
  }
  return outcome;
}

std::pair<RunOutcome, RunOutcome> RunBoth(
    const std::vector<std::pair<std::string, std::string>>& files, const std::string& patch) {
  // Separate folders, because the real run writes to its files: in a shared one the check would
  // read them already patched.
  TempDir for_mendex;
  TempDir for_check;
  for (const TempDir* dir : {&for_mendex, &for_check}) {
    for (const auto& [name, bytes] : files) dir->Write(name, bytes);
    // Placed looks for this very name, so the two must change together.
    dir->Write("FIX.PAT", patch);
  }
  const ProcessResult run = RunMendexProcess(for_mendex.path(), {"-y", "-v", "FIX.PAT"});
  const ProcessResult check = RunMendexProcess(for_check.path(), {"--check", "FIX.PAT"}, "",
                                               ProcessOptions::Of(MENDEX_MAKE_BINARY));
  return {OutcomeOfMendex(run), OutcomeOfCheck(check)};
}

}  // namespace mendex::testing
