// What mendex-make --check tells the person who typed a patch file in, beyond where mendex would
// stop: what mendex passes over without a word (a P name that no X line lists, a line behind a
// blank or an e-mail quote, the lines after END, lines that mixed line ends join), numbers with
// a letter in them, values that are no byte, and, from the target files the run has open, which
// value of a refused signature or of a block whose checksum differs the file contradicts.
//
// Every finding comes from what the run did: the lines as the reader read them, the session's
// values after each line, the ends the run met; the text of a line is only cut where its
// directive cuts it (at its colons and commas), to name a value's place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/outcome.h"
#include "engine/checksum_hints.h"
#include "script/line_dispatcher.h"
#include "session/patch_session.h"
#include "session/run_files.h"

namespace mendex {

// Where the findings go: a line of the report each.
class Findings {
 public:
  virtual ~Findings() = default;
  virtual void Note(int line, const std::string& message) = 0;
  // What mendex warns of itself, or what does no harm.
  virtual void Warn(int line, const std::string& message) = 0;
  // What mendex passes over without a word, which a patch file cannot mean: the check fails.
  virtual void Mistake(int line, const std::string& message) = 0;
  virtual void Error(int line, const std::string& message) = 0;
};

// The numbers of the line just read (an F, S, M, D or continuation line), of kind `kind`, in
// which a letter or a blank ends the number before its field does: "1O24" is read as 1, "l01"
// as 0.
void CheckNumbersOf(const PatchSession& session, LineKind kind, Findings& findings);

// A line that joins several of the editor's, where lines that end in a line feed alone stand
// in a file whose lines end in a return: the reader takes them for one.
void CheckLineEnds(const PatchSession& session, bool unix_line_ends, Findings& findings);

// The lines mendex passes over: those that are lines of a kind behind a blank, a tab or an
// e-mail quote ("> ") are mistakes; the quotes of a quoted file are told once, at the end.
class PassedOverLines {
 public:
  // The line just read, of no kind, which starts with `first`.
  void Line(const PatchSession& session, char first, Findings& findings);
  void Finish(Findings& findings) const;

 private:
  int quoted_ = 0;  // lines behind an e-mail quote that are lines of a kind without it
  int first_quoted_ = 0;
  LineKind first_kind_ = LineKind::kUnknown;
};

// The lines after the END line, which mendex never reads.
class LinesAfterTheEnd {
 public:
  // `end_line` is the END line's.
  void Line(const PatchSession& session, int end_line);
  void Finish(Findings& findings) const;

 private:
  int end_line_ = 0;
  int first_ = 0;     // the first line after END that is not empty
  int lines_ = 0;     // those not empty
  int acted_on_ = 0;  // lines of a kind mendex acts on (not a comment, not of no kind)
  int blocks_ = 0;
};

// The files a P line has just selected: a name that no X line lists reaches no file, and the
// blocks after it none; `x_line_read` tells whether the patch file had an X line before it.
void CheckSelection(const PatchSession& session, bool x_line_read, Findings& findings);

// The X line's names that are not present but whose file is, without their blanks and tabs:
// mendex looks for each name as it stands. Asked of the run's `files`, after the X line.
void CheckTargetsWithoutTheirBlanks(const PatchSession& session, RunFiles& files,
                                    Findings& findings);

// The lines of a block as they were typed, and which values of its lists each gave.
struct BlockLine {
  TypedLine typed;
  LineKind kind = LineKind::kUnknown;
  ListKind list = ListKind::kNone;  // the list its values go to
  Int16 first_value = 0;            // the index, from 0, of its first value in that list
};

// The lines of the last two blocks read, for what is told of a block once it is applied: its
// S line is read after the block before it, which the S line applies.
class BlockLines {
 public:
  // The line just read, of kind `kind`, before it is handled.
  void Keep(const PatchSession& session, LineKind kind);
  // The lines of the block whose S line is `s_line`; nothing once they are gone.
  const std::vector<BlockLine>* Of(Int32 s_line) const;

 private:
  // The lines of `lines` gone, the storage of their text kept for the lines to come: a check
  // of a million blocks then allocates none for each.
  void Recycle(std::vector<BlockLine>& lines);
  void Add(const PatchSession& session, LineKind kind, ListKind list, Int16 first_value);

  std::vector<BlockLine> last_;
  std::vector<BlockLine> before_;
  std::vector<std::string> spare_texts_;
};

// The values of `block`, about to be applied, that are no byte (0 to 255, 256 for any byte),
// each at its line.
void CheckValuesAreBytes(const Block& block, const std::vector<BlockLine>& lines,
                         Findings& findings);

// For a block whose checksum differs (`end`), with the files the run has open: the old values
// that a file contradicts, and which of them would make the checksum match; then the hints of
// the typed text, less the values the file shows to be right.
void HintAtChecksum(const PatchSession& session, RunFiles& files, const RunEnd& end,
                    const std::vector<BlockLine>& lines, Findings& findings);

// The F lines read, and what is told of their signature once a file lacks it or their length
// is wrong.
class SignatureLines {
 public:
  // The line just read, of kind `kind`, before it is handled.
  void Keep(const PatchSession& session, LineKind kind);
  // The file open as the probe, refused at `end` as lacking the signature: where it holds it
  // but for a value or two, and which.
  void Explain(const PatchSession& session, RunFiles& files, const RunEnd& end,
               Findings& findings) const;
  // An F line whose length was wrong (`end`, error 2014): where the next line is one of its
  // values that wrapped, how two F lines give them.
  void LengthWasWrong(const RunEnd& end) { wrong_length_ = end; }
  void AfterWrongLength(const PatchSession& session, Findings& findings);

 private:
  struct FLine {
    TypedLine typed;
    std::size_t first_value = 0;  // its first value's place in the signature
  };
  std::vector<FLine> lines_;
  std::optional<RunEnd> wrong_length_;
};

}  // namespace mendex
