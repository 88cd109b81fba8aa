// The patch sequence: the patch file read line by line and each line handled, to the END line
// or the end of the file, with what each line did handed to a presenter. mendex's console and
// mendex-make --check's report are its two presenters; the run is the same for both.
#pragma once

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "diagnostics/outcome.h"
#include "platform/failure.h"
#include "session/patch_session.h"
#include "session/run_files.h"

namespace mendex {

// Shows what the run does and asks what the run must ask.
class RunPresenter {
 public:
  virtual ~RunPresenter() = default;

  // The start of the run, before the patch file is named: the banner of `version`.
  virtual void ShowBanner(std::string_view /*version*/) {}
  // The command named no patch file: its name, asked for until one is typed, as typed.
  virtual std::string AskPatchFileName() = 0;
  // The patch file is named; the start-up goes on to find it.
  virtual void EndStartUp() {}

  // The patch file is open and the sequence begins.
  virtual void BeginSequence(const PatchSession& session, bool unix_line_ends) = 0;
  // The line just read, before it is handled; `split` when it is the rest of a line of more
  // than 255 characters.
  virtual void LineRead(const PatchSession& session, bool split) = 0;
  // The pending block is about to be applied; what it did follows in ShowBlock, or in the
  // end it meets.
  virtual void BlockAboutToApply(const Block&) {}
  virtual void ShowBlock(const PatchSession& session, const BlockOutcome& block) = 0;
  virtual void ShowComment(std::string_view text) = 0;
  // The line just read is of no kind mendex knows, and is passed over: `first` is its first
  // character.
  virtual void PassedOver(const PatchSession&, char /*first*/) {}
  // A P line has selected its files: their names, whether the X line lists each, and whether
  // each is open, are in the session.
  virtual void FilesSelected(const PatchSession&) {}
  // A C line's versions are shown and the user asked to confirm them: true for Y.
  virtual bool ConfirmVersions(std::string_view versions) = 0;
  // Some of the X line's files are missing: true when the user goes on with the others.
  virtual bool ConfirmMissingTargets(const PatchSession& session) = 0;
  // The last line read, `line`, was not END.
  virtual void WarnNoEnd(const PatchSession& session) = 0;
  // Whether the presenter is shown the lines after the END line, which the run never handles
  // (a check that tells what they hold); each is then read into the session's CurrentLine and
  // handed to LineAfterEnd, as the reader reads it.
  virtual bool ReadsPastTheEnd() const { return false; }
  virtual void LineAfterEnd(const PatchSession&) {}
  // Every line is handled and every file written is on the disk.
  virtual void Complete() = 0;
  // The run ends at `end` before its last line. True to go on through the rest of the patch
  // file as text only, with no file taking part (as a check that finds every mistake does);
  // false ends the run there.
  virtual bool GoesOnAfter(const PatchSession& session, const RunEnd& end) = 0;
};

// The end of the run by `failure` of the system, at the line being handled.
RunEnd FailureEnd(const PatchSession& session, const PlatformFailure& failure);

// Runs `step`, and returns the end it met as a value: an end thrown (RunEnded), a failure of
// the system, or memory that ran out, at the line being handled. Nothing when the step ran to
// its end; nothing of an end is made unless one is met.
template <typename Step>
std::optional<RunEnd> EndMetBy(const PatchSession& session, Step&& step) {
  try {
    step();
    return std::nullopt;
  } catch (RunEnded& ended) {
    return std::move(ended.end);
  } catch (const PlatformFailure& failure) {
    return FailureEnd(session, failure);
  } catch (const std::bad_alloc&) {
    return FailureEnd(session, PlatformFailure{kOutOfMemory, {}, {}});
  }
}

// Runs the patch sequence of the patch file PatchFileTyped (which start-up has found present)
// and returns once it completes; an end before that is thrown (RunEnded) unless the presenter
// goes on after it.
void RunPatchSequence(PatchSession& session, RunFiles& files, RunPresenter& presenter);

}  // namespace mendex
