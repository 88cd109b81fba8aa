#include "driver/start_up.h"

#include <string>

#include "platform/code_page.h"

namespace mendex {

void StartUp(PatchSession& session, RunFiles& files, RunPresenter& presenter,
             std::string_view command_tail) {
  session.ProgramVersion = std::string(kProgramVersion);
  presenter.ShowBanner(session.ProgramVersion);
  // Only blanks at the start go; tabs, trailing blanks and further words stay in the name.
  const std::size_t start = command_tail.find_first_not_of(' ');
  std::string name(start == std::string_view::npos ? "" : command_tail.substr(start));
  if (name.empty()) name = presenter.AskPatchFileName();
  session.PatchFileName = UpperCased(name);
  session.PatchFileTyped = name;
  presenter.EndStartUp();
  // The name as typed: where two files differ only in case, it is the one the user named.
  const FileTable::Presence presence = files.ProbePatchFile(session.PatchFileTyped);
  if (presence != FileTable::Presence::kPresent) {
    // The transcript says "does not exist" either way; the cause on standard error tells which.
    Refuse(session, Refusal::kPatchFileMissing, session.PatchFileName,
           presence == FileTable::Presence::kEmpty ? "empty" : "");
  }
}

}  // namespace mendex
