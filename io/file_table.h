// The open files of a run, each under a file number, and the operations on them: binary ones,
// read and written at a position, and text files read as lines.
//
// Binary files are written straight through to the operating system at the file's position.
// Small reads are copied from the System's view of the file where it has one (a mapping, which
// the operating system keeps current). Elsewhere, small reads that follow each other through a
// file (the old bytes of the blocks of a sorted patch) are served from a read-ahead window,
// which every write the program makes to that file, under any number, keeps current. Either
// way, two numbers open on one file see each other's writes. A file that has been written to
// is flushed to storage when it is closed.
//
// Which file may be opened under which number, and where its name may lead, is the caller's
// to decide (session/run_files.h): the table opens what it is asked to.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/integers.h"
#include "io/name_lookup.h"
#include "platform/failure.h"
#include "platform/system.h"

namespace mendex {

// A file's number in the table, 1 to kFileNumbers: each is open for at most one file at a time.
// What each number is for is the run's to say.
using FileNumber = int;
inline constexpr FileNumber kFileNumbers = 4;

// Code 26, which ends a text file where it stands: nothing after it is read.
inline constexpr char kEndOfFile = 26;

// The file under the folder's name `path` now, a link followed as far as it stays inside the
// folder; nothing where the name is missing or names no file that can be opened.
std::optional<FileIdentity> IdentityUnderName(Files& files, const std::string& path);

class FileTable {
 public:
  static constexpr std::size_t kMaxTextLine = 255;

  explicit FileTable(Files& disk) : disk_(disk), folder_(disk) {}
  // Closes what is still open without reporting anything: the run is over by then.
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // Every open takes a name as the run knows it and finds it on the disk without regard to
  // letter case (name_lookup.h); `scope` says where it may lead.
  //
  // Opens the existing regular file `name` for binary reading and writing at position 0.
  void OpenBinary(FileNumber number, const std::string& name, Files::Scope scope);
  // The same, for reading only unless `for_writing`, but a name that names no file (a missing
  // one, a link that leads nowhere) is opened as an empty file that is not there: the test of
  // whether a file exists. Nothing is created for it, and nothing left behind; but the name is
  // refused as creating a file under it would be (in a folder that may not be written, say).
  void OpenOrProbe(FileNumber number, const std::string& name, bool for_writing,
                   Files::Scope scope);
  // Whether `name` is a file that is present: OpenOrProbe, and kPresent when it is not empty,
  // with the file left open as `number`; with `number` closed, kMissing for a name that names no
  // file and kEmpty for an empty one. It leaves nothing behind (Files::kNoFile says how).
  enum class Presence { kPresent, kMissing, kEmpty };
  Presence Probe(FileNumber number, const std::string& name, bool for_writing, Files::Scope scope);
  // Opens the existing regular file `name` for reading text lines.
  void OpenLines(FileNumber number, const std::string& name, Files::Scope scope);
  // The file open as `number`, and not read yet (as a probe leaves it), read as text lines
  // from now on.
  void ReadAsLines(FileNumber number);
  // Whether `number` is open.
  bool IsOpen(FileNumber number) { return Slot(number).mode != Mode::kClosed; }
  // Which file is open as `number`: the same for every name and link that leads to it.
  FileIdentity Identity(FileNumber number);

  Int32 Length(FileNumber number);
  // A position before byte 0 fails with kReadPastEnd.
  void SetPosition(FileNumber number, Int32 position);
  Int32 Position(FileNumber number);
  // Reads up to `count` bytes from the position into `bytes`, whose storage is used again, and
  // moves past them. Fewer bytes come only where the file ends; a read that finds no byte at
  // all fails with kReadPastEnd.
  void Read(FileNumber number, Int32 count, std::string& bytes);
  // Writes `bytes` at the position and moves past them.
  void Write(FileNumber number, std::string_view bytes);
  // Reads up to `count` bytes at `offset` into `bytes` from the file itself, as it is now: no
  // window, no view, and the position left where it is.
  void ReadThrough(FileNumber number, std::int64_t offset, std::size_t count, std::string& bytes);
  // The System's handle of the file open as `number`, and its name on the disk, for what is
  // done to the file beside the table's own reads and writes (a copy of it, made before its
  // first change; a digest of the patch file).
  int Handle(FileNumber number);
  const std::string& DiskPath(FileNumber number);
  // Whether the file open as `number` has been written to since it was opened.
  bool Written(FileNumber number) { return Binary(number).written; }
  // The folder has gained or lost the name `path` by the program's doing, beside the table.
  void NameAdded(const std::string& path);
  void NameRemoved(const std::string& path);
  // Fails with kReadPastEnd unless the file reaches `end` now: a file that another program has
  // shortened since its bytes were read must not be extended by a write. The last read, when it
  // went to the file itself, has just shown how far it reaches; otherwise the file is asked.
  void RequireLength(FileNumber number, Int32 end);
  // Fails with kReadPastEnd unless the file, asked now, reaches `end`.
  void RequireReaches(FileNumber number, std::int64_t end);
  // After a write that ends at `end`: fails with kReadPastEnd where the file does not reach as
  // far as it was seen to reach before (`known_end`, from KnownEnd), for then another program
  // has shortened it meanwhile, and the write may have made it longer again. Where the
  // System's view of the file shows it to reach beyond the page of the write's last byte, the
  // write cannot have made it longer, and no system call is needed.
  void RequireNotShortened(FileNumber number, std::int64_t end, std::int64_t known_end);
  // How far the file was last seen to reach: by a read that found its bytes, or by its length.
  std::int64_t KnownEnd(FileNumber number) { return Binary(number).known_end; }
  // The file's length as last seen: as its open found it (or as it was last asked), where the
  // system told; asked now otherwise.
  std::int64_t LengthSeen(FileNumber number) {
    return Binary(number).length_at_open ? Binary(number).known_end : Length(number);
  }

  // The next text line, of at most 255 characters. In a file that holds a carriage return
  // before its end (its first code 26, or its physical end), a line ends at a carriage return
  // and line feeds right after it are skipped; a line feed elsewhere, and a return right after
  // it, belong to the line. A file without any such return has Unix line ends: each line feed
  // ends a line. Code 26 or the physical end ends the last line. The line goes into `line`,
  // whose storage is used again. Fails with kReadPastEnd when AtEnd.
  void ReadLine(FileNumber number, std::string& line) {
    OpenFile& file = Lines(number);
    if (TakeEmptyLine(file, line)) return;
    Naming(file.name, [&] { ReadLineNamed(file, line); });
  }
  // True when no character is left or the next one is code 26. Asked after every line: inline.
  bool AtEnd(FileNumber number) {
    OpenFile& file = Lines(number);
    const int next = Naming(file.name, [&] { return PeekCharacter(file); });
    return next < 0 || next == kEndOfFile;
  }
  // Whether the text file open as `number` has Unix line ends.
  bool HasUnixLineEnds(FileNumber number);
  // Every byte of the text file open as `number`, where the bytes read ahead of its lines are
  // all of them (a file that ends within its first piece); nothing otherwise, or where no text
  // file is open as `number`. The file is read once: an end, once met, is where it ends.
  std::optional<std::string_view> WholeText(FileNumber number);
  // The first bytes of the text file open as `number` (those its opening read), before its
  // first line is read; nothing once a line has been.
  std::string_view FirstBytes(FileNumber number);
  // The line of the file, as an editor counts them (from 1; a line feed, or a return without
  // a line feed after it, ends one), on which the line last read began. The two pieces of a
  // line cut at 255 characters began on the same line.
  int LineNumber(FileNumber number);

  // Closing a number that is not open has no effect.
  void Close(FileNumber number);
  void CloseAll();
  // Whether a file that was written failed to close or to reach the disk: its last writes may
  // be lost with the power.
  bool LeftWritesUnflushed() const { return unflushed_; }
  // Fails with kAccessDenied, naming it, where a file this table wrote is no longer the file
  // under its name: another file has taken the name, or the name is gone, so the writes went to
  // a file that is nobody's under that name.
  void RequireWrittenFilesUnderTheirNames();

 private:
  enum class Mode { kClosed, kBinary, kLines };
  static constexpr std::size_t kReadAheadSize = 64 * 1024;
  // Bytes read ahead of a file: room for kReadAheadSize of them, allocated when first used and
  // never cleared, since a read fills it at once; and how many of them hold the file's bytes.
  struct ReadAhead {
    std::unique_ptr<char[]> room;
    std::size_t size = 0;

    char* Room() {
      if (!room) room.reset(new char[kReadAheadSize]);
      return room.get();
    }
    const char* data() const { return room.get(); }
  };
  struct OpenFile {
    Mode mode = Mode::kClosed;
    std::string name;  // as the run knows it: the name the patch file or the user gave
    std::string path;  // as the disk knows it
    int handle = -1;   // Files::kNoFile for a name that names no file
    FileIdentity identity;
    std::int64_t position = 0;
    bool written = false;
    bool writable = false;  // opened for writing
    // Binary reading: the window read ahead, where it starts, where the last read ended, and how
    // far the last read showed the file to reach (-1 when it was served from the window).
    ReadAhead window;
    std::int64_t window_offset = 0;
    std::int64_t last_read_end = -1;
    std::int64_t shown_end = -1;
    std::int64_t known_end = 0;
    bool length_at_open = false;  // known_end is the length the open found
    // Text-line reading: the bytes read ahead and how many of them are used up.
    bool unix_line_ends = false;
    bool text_ended = false;  // a read has met the end of the file
    int line_ends_read = 0;   // as an editor counts them
    int line_number = 0;      // where the line last read began
    ReadAhead read_ahead;
    std::size_t read_ahead_used = 0;
  };

  OpenFile& Slot(FileNumber number) {
    if (number < 1 || number > static_cast<int>(files_.size())) Fail(kBadFileNumber);
    return files_[static_cast<std::size_t>(number - 1)];
  }
  OpenFile& Binary(FileNumber number) {
    OpenFile& file = Slot(number);
    if (file.mode == Mode::kClosed) Fail(kBadFileNumber);
    if (file.mode != Mode::kBinary) Fail(kBadFileMode);
    return file;
  }
  OpenFile& Lines(FileNumber number) {
    OpenFile& file = Slot(number);
    if (file.mode == Mode::kClosed) Fail(kBadFileNumber);
    if (file.mode != Mode::kLines) Fail(kBadFileMode);
    return file;
  }
  void Open(FileNumber number, const std::string& name, Files::Access access, Mode mode,
            Files::Scope scope);
  void OpenNamed(FileNumber number, const std::string& name, Files::Access access, Mode mode,
                 Files::Scope scope);
  // Opens the file that `name` means, found where `path` says: a file kept open since it was
  // last closed, while it is still the file under its name; else the entry of exactly that name,
  // where there is one, so that no folder is listed for a name as it stands on the disk; else
  // the entry the name finds without regard to letter case.
  Files::OpenedFile OpenByName(const std::string& name, Files::Access access, Files::Scope scope,
                               std::string& path);
  static bool Probes(Files::Access access);
  static bool Writable(Files::Access access);
  // The kept file of `name`, open as `access` asks, taken out of the kept ones (with its `path`)
  // where it is still the file under its name; otherwise it is closed, and nothing is taken.
  std::optional<Files::OpenedFile> TakeKept(const std::string& name, Files::Access access,
                                            std::string& path);
  void CloseKept(std::size_t k);
  void ReadLineNamed(OpenFile& file, std::string& line);
  // Takes the next line at once where it is empty and the bytes read ahead show all that ends
  // it: a line feed alone where line feeds end lines; elsewhere a return and one line feed,
  // with a character after them that is no line feed. False, and nothing taken, otherwise.
  // However many empty lines a patch file holds, each costs no more than this look.
  static bool TakeEmptyLine(OpenFile& file, std::string& line) {
    const char* const next = file.read_ahead.data() + file.read_ahead_used;
    const std::size_t available = file.read_ahead.size - file.read_ahead_used;
    const std::size_t ends = file.unix_line_ends ? 1 : 2;
    if (available < ends + 1 || next[0] != (file.unix_line_ends ? '\n' : '\r')) return false;
    if (!file.unix_line_ends && (next[1] != '\n' || next[2] == '\n')) return false;
    file.line_number = file.line_ends_read + 1;
    ++file.line_ends_read;
    file.read_ahead_used += ends;
    line.clear();
    return true;
  }
  // Takes the next line into `line` at once where the bytes read ahead hold it whole, with all
  // that ends it, and no character that needs a closer look; false, and nothing taken,
  // otherwise. Its first character must be there, and not code 26. Inlined into the reading
  // of every line, where it is defined.
  inline bool TakeWholeLine(OpenFile& file, std::string& line);
  // Whether the text file holds no carriage return before its first code 26 or its end. Its
  // first bytes stay read ahead.
  bool HoldsNoCarriageReturn(OpenFile& file);
  // The next character of a text file, or -1 at its physical end.
  int PeekCharacter(OpenFile& file) {
    if (file.read_ahead_used < file.read_ahead.size) {
      return static_cast<unsigned char>(file.read_ahead.data()[file.read_ahead_used]);
    }
    return ReadAheadAndPeek(file);
  }
  // Reads the next piece of the text file ahead, and peeks at its first character.
  int ReadAheadAndPeek(OpenFile& file);
  // Reads `count` bytes at the position of binary `file` into `bytes`, through the window.
  void ReadBinary(OpenFile& file, std::size_t count, std::string& bytes);
  void CloseFile(const OpenFile& file);

  // The path on the disk that `name` means: through the folder's index for a name of the
  // current folder, component by component for any other path.
  std::string PathOf(const std::string& name);

  Files& disk_;
  FolderIndex folder_;
  std::array<OpenFile, kFileNumbers> files_;
  bool unflushed_ = false;
  // The files written, by the name the run knows them and the path the disk does.
  struct WrittenFile {
    std::string name;
    std::string path;
    FileIdentity identity;
  };
  std::vector<WrittenFile> written_files_;
  // Binary files closed without a write, kept open for the next open of their names, the
  // latest last; at most kKeptFiles of them.
  struct KeptFile {
    std::string name;
    std::string path;
    FileIdentity identity;
    int handle;
    bool writable;
  };
  static constexpr std::size_t kKeptFiles = 4;
  std::vector<KeptFile> kept_;
};

}  // namespace mendex
