#include "driver/run_loop.h"

#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/apply_block.h"
#include "script/block_places.h"
#include "script/line_dispatcher.h"

namespace mendex {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// One pass through the patch file.
struct Sequence {
  PatchSession& session;
  RunFiles& files;
  RunPresenter& presenter;
  bool text_only = false;       // the run has ended: no file takes part any more
  bool skipping_block = false;  // the rest of a block whose line ended the run is passed over
};

// The start values of the run: no block pending, no file selected, no signature. The target
// list is still untouched from program start.
void SetStartValues(PatchSession& session) {
  session.PendingBlock.Clear();
  session.SelectedFileCount = 0;
  session.FirstTargetName.clear();
  session.SecondTargetName.clear();
  session.FirstTargetPresent = false;
  session.SecondTargetPresent = false;
  session.FirstTargetListed = false;
  session.SecondTargetListed = false;
  session.SearchText.clear();
  session.FirstSignatureLine = session.LastSignatureLine = 0;
}

// Reads the next line into CurrentLine; true when it is the rest of a line of more than 255
// characters.
bool ReadNextLine(Sequence& run) {
  FileTable& table = run.files.table();
  const Int32 before = run.session.CurrentLineNumber;
  table.ReadLine(kPatchFile, run.session.CurrentLine);
  run.session.CurrentLineNumber = table.LineNumber(kPatchFile);
  // The mark with which an editor may begin a UTF-8 file is passed over, as if not there.
  if (before == 0 && run.session.CurrentLine.rfind(kUtf8Mark, 0) == 0) {
    run.session.CurrentLine.erase(0, kUtf8Mark.size());
  }
  return before != 0 && run.session.CurrentLineNumber == before;
}

// From an end that the presenter goes on after: no file takes part any more.
void GoOnAsText(Sequence& run) {
  if (run.text_only) return;
  run.text_only = true;
  run.files.GoWithoutTargets();
  FileTable& table = run.files.table();
  for (const FileRole number : {kFirstTargetFile, kSecondTargetFile, kProbeFile}) {
    try {
      table.Close(number);
    } catch (const PlatformFailure&) {
      // Only a run that goes on to check its text gets here: there is nothing to lose.
    }
  }
  PatchSession& session = run.session;
  for (int i = 1; i <= session.TargetCount(); ++i) session.Targets.At(i).Present = false;
  session.FirstTargetPresent = session.SecondTargetPresent = false;
}

// Hands `end` to the presenter: it ends the run there, or the run goes on as text only.
void EndOrGoOn(Sequence& run, RunEnd end) {
  if (!run.presenter.GoesOnAfter(run.session, end)) throw RunEnded{std::move(end)};
  GoOnAsText(run);
  run.session.PendingBlock.Clear();
}

// Runs `step`; an end it meets goes to the presenter, which ends the run there or goes on.
// True when the step ran to its end. Nothing of an end is made unless one is met: this runs
// twice a line.
template <typename Step>
bool Handled(Sequence& run, Step&& step) {
  std::optional<RunEnd> end = EndMetBy(run.session, std::forward<Step>(step));
  if (!end) return true;
  EndOrGoOn(run, std::move(*end));
  return false;
}

// Shows what a line did, and asks what it asks.
void Present(Sequence& run, const LineOutcome& outcome) {
  RunPresenter& presenter = run.presenter;
  switch (outcome.kind) {
    case LineOutcome::Kind::kComment:
      presenter.ShowComment(outcome.text);
      break;
    case LineOutcome::Kind::kVersionsToAsk:
      if (!presenter.ConfirmVersions(outcome.text)) Refuse(run.session, Refusal::kAnsweredNo);
      break;
    case LineOutcome::Kind::kTargetsToAsk:
      if (!presenter.ConfirmMissingTargets(run.session)) Refuse(run.session, Refusal::kAnsweredNo);
      break;
    case LineOutcome::Kind::kPassedOver:
      presenter.PassedOver(run.session, outcome.text[0]);
      break;
    case LineOutcome::Kind::kFilesSelected:
      presenter.FilesSelected(run.session);
      break;
    case LineOutcome::Kind::kNothing:
      break;
  }
}

// Handles the line just read: the pending block first, then the line's own work.
void HandleLine(Sequence& run) {
  PatchSession& session = run.session;
  // An empty line does nothing, and leaves a pending block, or one passed over, as it is: it
  // costs no more than its reading, however many there are.
  if (session.CurrentLine.empty()) return;
  const LineKind kind = LineKindOf(session.CurrentLine);
  const PendingBlockRule rule = PendingBlockRuleOf(kind);
  if (run.skipping_block) {
    if (rule == PendingBlockRule::kRequires || rule == PendingBlockRule::kKeeps) return;
    run.skipping_block = false;
  }
  PrepareLine(session, kind);
  if (rule == PendingBlockRule::kApplies && session.PendingBlock.Pending) {
    run.presenter.BlockAboutToApply(session.PendingBlock);
  }
  const bool settled = Handled(run, [&] {
    if (const std::optional<BlockOutcome> applied = SettlePendingBlock(session, run.files, kind)) {
      run.presenter.ShowBlock(session, *applied);
    }
  });
  // A line of a block with no block to belong to has nothing to run on: its directive would
  // only tell again that it has none.
  if (!settled && rule == PendingBlockRule::kRequires) return;
  const bool ran = Handled(run, [&] { Present(run, RunLineDirective(session, run.files, kind)); });
  if (!ran && IsBlockLine(kind))
    run.skipping_block = true;  // the rest of the block says nothing new
}

// Applies the block still pending at the end of the file.
void ApplyLastBlock(Sequence& run) {
  if (!run.session.PendingBlock.Pending) return;
  run.presenter.BlockAboutToApply(run.session.PendingBlock);
  Handled(run,
          [&] { run.presenter.ShowBlock(run.session, ApplyPendingBlock(run.session, run.files)); });
}

// The lines after the END line, which the run never handles, read as the reader reads them for
// a presenter that is shown them.
void ShowTheLinesAfterTheEnd(Sequence& run) {
  if (!run.presenter.ReadsPastTheEnd()) return;
  FileTable& table = run.files.table();
  while (!table.AtEnd(kPatchFile)) {
    ReadNextLine(run);
    run.presenter.LineAfterEnd(run.session);
  }
}

// Where the blocks of the patch file stand in the target `identity`, as the record's evidence
// needs them: under every name of the X line that the file was found under.
void KnowBlockPlaces(PatchSession& session, RunFiles& files) {
  files.KnowBlockPlaces([&session, &files](const FileIdentity& identity) {
    std::vector<std::string> names;
    for (int i = 1; i <= session.TargetCount(); ++i) {
      const Target& target = session.Targets.At(i);
      if (target.Present && target.Identity == identity) names.push_back(target.Name);
    }
    return BlockPlacesIn(files.disk(), session.PatchFileTyped, files.record().PatchFile().identity,
                         names);
  });
}

}  // namespace

RunEnd FailureEnd(const PatchSession& session, const PlatformFailure& failure) {
  RunEnd end;
  end.kind = RunEnd::Kind::kPlatformFailure;
  end.number = failure.number;
  end.line = session.CurrentLineNumber;
  end.file = failure.file;
  end.text = failure.reason;
  return end;
}

void RunPatchSequence(PatchSession& session, RunFiles& files, RunPresenter& presenter) {
  FileTable& table = files.table();
  files.OpenPatchFile(session.PatchFileTyped);
  KnowBlockPlaces(session, files);
  SetStartValues(session);
  presenter.BeginSequence(session, table.HasUnixLineEnds(kPatchFile));
  Sequence run{session, files, presenter};
  for (;;) {
    // The first read of a file that begins with code 26 fails (62); every later one comes only
    // once the end of the file has been found not to be reached.
    presenter.LineRead(session, ReadNextLine(run));
    HandleLine(run);
    if (table.AtEnd(kPatchFile)) {
      ApplyLastBlock(run);
      break;
    }
    if (session.CurrentLine == "END"sv) break;
  }
  if (session.CurrentLine != "END"sv) {
    presenter.WarnNoEnd(session);
  } else {
    ShowTheLinesAfterTheEnd(run);
  }
  if (!run.text_only) files.BeforePatchFileCloses();
  table.CloseAll();  // every write has reached the disk before completion is reported
  if (!run.text_only) {
    table.RequireWrittenFilesUnderTheirNames();
    files.CommitHeldChanges(session);  // with --all-or-nothing, the changes reach the disk now
    files.FinishRecord(true, FilesSeen(session));
  }
  presenter.Complete();
}

}  // namespace mendex
