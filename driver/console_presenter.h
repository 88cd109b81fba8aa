// What mendex shows on its console and on standard error: every message of the program, made
// from what the run did and how it ended. The run itself prints nothing.
#pragma once

#include <string>
#include <string_view>

#include "diagnostics/outcome.h"
#include "driver/run_loop.h"
#include "io/console.h"
#include "platform/system.h"
#include "session/patch_session.h"

namespace mendex {

class ConsolePresenter final : public RunPresenter {
 public:
  ConsolePresenter(Streams& streams, const RunOptions& options);

  Console& console() { return console_; }

  // A note on standard error: "mendex: NOTE".
  void Tell(const std::string& note);

  // The screen cleared and the banner.
  void ShowBanner(std::string_view version) override;
  std::string AskPatchFileName() override;
  // The line after the name.
  void EndStartUp() override { console_.EndLine(); }

  void BeginSequence(const PatchSession& session, bool unix_line_ends) override;
  void LineRead(const PatchSession&, bool) override {}
  // A P line names a file the X line does not list: standard error says so.
  void FilesSelected(const PatchSession& session) override;
  void ShowBlock(const PatchSession& session, const BlockOutcome& block) override;
  void ShowComment(std::string_view text) override;
  bool ConfirmVersions(std::string_view versions) override;
  bool ConfirmMissingTargets(const PatchSession& session) override;
  void WarnNoEnd(const PatchSession& session) override;
  void Complete() override;
  bool GoesOnAfter(const PatchSession&, const RunEnd&) override { return false; }

  // How the run ends: what the console shows, down to "Program terminated.", and the cause on
  // standard error.
  void ShowEnd(const PatchSession& session, const RunEnd& end);
  // The report of a failure could not be finished: `further` failed while `end` was told.
  void ShowFatal(int further, int reported);

 private:
  // Asks `question` until Y or N is answered: true for Y.
  bool AskYesNo(std::string_view question);
  void PrintTargetListHeading(const PatchSession& session);
  // Tells where the P line's file `name` is one that no X line lists.
  void TellIfUnlisted(const PatchSession& session, const std::string& name, bool listed);
  // With -v, the X line's files that are missing, once the user goes on without them.
  void TellTargetsPassedOver(const PatchSession& session);
  // "The version of NAME that you are trying to patch ..." and the support hint.
  void ShowWrongVersion(const std::string& name, const char* first_line_end,
                        const char* second_line);
  void ShowRefusal(const PatchSession& session, const RunEnd& end);
  void ShowPatchDataError(const RunEnd& end);
  void ShowSupportHint();
  void ShowTerminated();
  // "This patch is already present in file NAME."
  void ShowAlreadyPresent(const FileOutcome& file);
  // The -v lines of a block, and the notes of a block finished.
  void TellBlock(const PatchSession& session, const BlockOutcome& block);
  // What a block that ended the run did before it did: the files reported already present, or
  // the one refused.
  void ShowBlockSoFar(const PatchSession& session, const BlockOutcome& block);
  // "mendex: PLACE: error N: REASON" for an end with a number, "mendex: PLACE: REASON" for a
  // refusal.
  void TellCause(const PatchSession& session, const RunEnd& end);
  // Where the patch file was not found and its name holds words that look like options.
  void TellOptionsComeFirst(const PatchSession& session);

  Streams& streams_;
  Console console_;
  const RunOptions& options_;
  bool completed_ = false;  // the patch sequence completed: what is left is its last lines
};

}  // namespace mendex
