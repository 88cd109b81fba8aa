#include "driver/start_up.h"

#include <string>

#include "platform/code_page.h"

namespace mendex {

void StartUp(PatchSession& session, RunFiles& files, ConsolePresenter& presenter,
             std::string_view command_tail) {
  session.ProgramVersion = std::string(kProgramVersion);
  presenter.ShowBanner(session.ProgramVersion);
  // Only blanks at the start go; tabs, trailing blanks and further words stay in the name.
  const std::size_t start = command_tail.find_first_not_of(' ');
  std::string name(start == std::string_view::npos ? "" : command_tail.substr(start));
  if (name.empty()) name = presenter.AskPatchFileName();
  session.PatchFileName = UpperCased(name);
  presenter.EndStartUp();
  if (!files.ProbePatchFile(session.PatchFileName)) {
    Refuse(session, Refusal::kPatchFileMissing, session.PatchFileName);
  }
}

}  // namespace mendex
