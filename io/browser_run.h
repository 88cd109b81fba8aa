// A run of a program in a web page, over the page's files (platform/browser_system.h): it
// holds every change in memory, takes the lines the user has typed so far as its input, and
// keeps what the run printed, in order. The page then takes what the run left behind: the
// transcript to show, the files to offer or to write back.
//
// A page cannot wait for the user, nor for a file to be read, in the middle of a run: a run
// goes from start to end at once. So a run that reads a line past the answers given, or opens
// a file whose bytes the page has not read yet, notes it and goes on as its input or its file
// lets it; the page drops that run, gets the answer or the bytes, and runs the program again
// from the start, with the same files and one answer more. The program reads nothing else,
// so the new run does exactly what the dropped one did, up to where that one had to stop.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "io/memory_system.h"
#include "io/scripted_streams.h"
#include "platform/browser_system.h"

namespace mendex {

// Its streams keep what the run prints; its files are the page's, held as MemoryFiles hold them;
// nothing interrupts it.
class BrowserSystem final : public Streams, public Signals, public MemoryFiles {
 public:
  // One run over the files of `folder`, with `typed` as the lines typed so far ("Y\n").
  BrowserSystem(PageFolder& folder, std::string typed);
  ~BrowserSystem() override;

  // Everything the run wrote to standard output and standard error, in the order written,
  // and where each piece of it ends.
  struct Piece {
    bool is_error = false;  // standard error's
    std::size_t end = 0;    // in `transcript`
  };
  const std::string& transcript() const { return transcript_; }
  const std::vector<Piece>& pieces() const { return pieces_; }
  // Whether the run read past the lines typed so far: the user has yet to answer, and the
  // transcript up to the question ends at `asked_at`.
  bool asked() const { return asked_at_.has_value(); }
  std::size_t asked_at() const { return asked_at_.value_or(transcript_.size()); }

  // What the run left in the folder (not in its sub-folders) where the page's files differ.
  // A page's file that the run wrote over in place is told by what was written over it, not
  // by a copy of it all, so that a large file with a few blocks changed costs only their
  // bytes: `size` bytes, each stretch of `written` at its offset, and around them the page's
  // file's own bytes (zeros past its end). Any other file is told by its `contents`.
  enum class ChangeKind { kChanged, kCreated, kDeleted };
  struct Change {
    std::string name;
    ChangeKind kind;
    std::string contents;  // as the run left them; empty for kDeleted, and where over_page_file
    bool over_page_file = false;
    std::int64_t size = 0;
    std::vector<MemoryFiles::Stretch> stretches;  // in file order
    std::string written;                          // the stretches' bytes
  };
  std::vector<Change> Changes();
  // The bytes of the file `change` tells, whole (the page's script makes them of the page's
  // file and the stretches itself, without this copy).
  std::string ContentsOf(const Change& change) const;

  void WriteOutput(std::string_view bytes) override { Add(false, bytes); }
  void WriteError(std::string_view message) noexcept override;
  InputLine ReadInputLine(std::string* line) override;
  // A page is no terminal.
  bool InputIsTerminal() override { return false; }
  bool OutputIsTerminal() override { return false; }
  bool ErrorIsTerminal() override { return false; }
  bool TerminalShowsUtf8() override { return false; }
  void ClearScreen() override {}
  void HoldSignals() override {}  // nothing can interrupt a run in a page
  void ReleaseSignals() noexcept override {}
  OpenedFile OpenFile(const std::string& path, Access access, Scope scope) override;

 private:
  void Add(bool is_error, std::string_view bytes);
  // Whether the file now under `name` may differ from the page's file of that name.
  bool MayDiffer(const std::string& name);
  // The change of `name` where it is still the page's file, written over in place (told in
  // `over`), or nothing; a change that changed nothing has no stretch and the file's size.
  std::optional<Change> WrittenOver(const std::string& name,
                                    const std::vector<MemoryFiles::DiskChange>& over);

  PageFolder& folder_;
  TypedLines typed_;
  std::string transcript_;
  std::vector<Piece> pieces_;
  std::optional<std::size_t> asked_at_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> opened_for_writing_;  // identities
};

}  // namespace mendex
