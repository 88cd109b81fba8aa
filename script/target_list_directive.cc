// The X line: the target EXE files, which of them are present, and their signature.
#include <algorithm>
#include <string>
#include <vector>

#include "diagnostics/termination.h"
#include "engine/signature.h"
#include "platform/failure.h"
#include "script/directives.h"
#include "script/extension_rule.h"
#include "script/yes_no_question.h"

namespace mendex {
namespace {

// The operand split at every comma; empty names stand where nothing is between two commas.
std::vector<std::string_view> SplitAtCommas(std::string_view operand) {
  std::vector<std::string_view> names;
  for (;;) {
    const std::size_t comma = operand.find(',');
    names.push_back(operand.substr(0, comma));
    if (comma == std::string_view::npos) return names;
    operand.remove_prefix(comma + 1);
  }
}

// Probes target `index`: a missing or empty file is not present, and nothing is left behind for
// it. A present file must hold the signature, if one is declared; which file it is, is kept,
// for the P line to open no other under its name.
bool ProbeTarget(PatchSession& session, Platform& platform, int index) {
  FileTable& files = platform.files;
  const std::string& name = session.TargetNames.At(index);
  if (IsRecordName(name)) Fail(kAccessDenied, name, "this is the name of mendex's record of a run");
  if (!files.Probe(kProbeFile, name)) return false;
  session.TargetIdentities.At(index) = files.Identity(kProbeFile);
  if (!session.SearchText.empty()) VerifySignature(session, platform, kProbeFile, name);
  files.Close(kProbeFile);
  return true;
}

// The names of the list whose presence flag is 0, or all of them: ", " between, "." after.
std::string NameList(const PatchSession& session, bool missing_only) {
  std::string list;
  for (int i = 1; i <= session.TargetCount; ++i) {
    if (missing_only && session.TargetPresent.At(i) != 0) continue;
    if (!list.empty()) list += ", ";
    list += session.TargetNames.At(i);
  }
  return list + ".";
}

void PrintListHeading(Console& console, const PatchSession& session) {
  console.EndLine();
  console.PrintLine("This patch data is designed to patch the following EXE files:");
  console.PrintLine(NameList(session, false), Console::Source::kOutside);
  console.EndLine();
}

}  // namespace

void RunTargetListLine(PatchSession& session, Platform& platform, std::string_view operand) {
  if (operand.empty()) PatchDataError(session, platform, kMissingOperandPart);
  const std::vector<std::string_view> names = SplitAtCommas(operand);
  session.TargetCount = FitInt16(static_cast<long long>(names.size()));
  session.TargetNames.Allocate(session.TargetCount);  // a second X line fails here
  session.TargetPresent.Allocate(session.TargetCount);
  session.TargetIdentities.Allocate(session.TargetCount);

  int present_count = 0;
  for (int i = 1; i <= session.TargetCount; ++i) {
    session.TargetNames.At(i) = WithExeExtension(names[static_cast<std::size_t>(i - 1)]);
    const bool present = ProbeTarget(session, platform, i);
    session.TargetPresent.At(i) = present ? 1 : 0;
    if (present) ++present_count;
  }
  if (present_count == session.TargetCount) return;

  Console& console = platform.console;
  PrintListHeading(console, session);
  if (present_count == 0) {
    console.PrintLine("However, none of these files are present in the default directory.  If it");
    console.PrintLine(
        "was your intent to patch one or more of these files, you must place the files");
    console.PrintLine("in the default directory and restart this program.");
    TerminateRun(platform);
  }
  console.PrintLine("However, the following files are not present in the default directory:");
  console.PrintLine(NameList(session, true), Console::Source::kOutside);
  console.EndLine();
  console.PrintLine("If it was your intent to patch one or more of these files, you must place");
  console.PrintLine("the files in the default directory and restart this program.  If you wish");
  console.PrintLine("to continue at this point, only the files which are present in the default");
  console.PrintLine("directory will be patched.");
  console.EndLine();
  if (AskYesNo(console, "Do you wish to continue (Y/N)") == 'N') TerminateRun(platform);
}

}  // namespace mendex
