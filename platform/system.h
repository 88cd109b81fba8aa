// The operating system as the program sees it, in three parts: the standard streams (Streams),
// the signals that interrupt a run (Signals) and the file system (Files). These interfaces are
// the only way the program reaches the operating system. A System is all three: LinuxSystem,
// Win32System and the page's PageFolder are one each. What the program builds on them (the
// files it holds in memory, the streams a test scripts) implements one part; a run is given
// one of each (Host), so that a dry run talks to the user through the system's streams while
// its files are held in memory.
//
// Every operation that fails throws PlatformFailure with the failure number of its error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace mendex {

// What tells one file from another, whatever names it has: two handles with the same identity
// are open on one file (on POSIX, the device and the inode).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;

  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.file == b.file;
  }
  friend bool operator!=(const FileIdentity& a, const FileIdentity& b) { return !(a == b); }
};

// The standard streams of the process, and the terminal they may be.
class Streams {
 public:
  // What ReadInputLine found.
  enum class InputLine {
    kEnded,    // a line ended by "\n"
    kUnended,  // a last line that the end of the input cut off before any "\n"
    kNone,     // the input was at its end before a line could be read
  };

  virtual ~Streams() = default;

  // Writes bytes to standard output, unbuffered.
  virtual void WriteOutput(std::string_view bytes) = 0;
  // Reads one line of standard input into `line`, without its "\n".
  virtual InputLine ReadInputLine(std::string* line) = 0;
  virtual bool InputIsTerminal() = 0;
  virtual bool OutputIsTerminal() = 0;
  virtual bool ErrorIsTerminal() = 0;
  // Whether a terminal shows UTF-8: the character set of the user's locale.
  virtual bool TerminalShowsUtf8() = 0;
  // Writes a message to standard error; never fails.
  virtual void WriteError(std::string_view message) noexcept = 0;
  // Whether the program has a console window of its own, which closes when it ends: on Windows,
  // one that Explorer opened for it (a double click, a file dropped onto it), its input and its
  // output the window's. Never where a terminal or a shell's console outlives the program.
  virtual bool HasWindowOfItsOwn() { return false; }
  // Clears the screen of the terminal that standard output is, and puts the cursor at the top
  // left: on POSIX by writing ESC "[H" ESC "[2J" to standard output, as any other output; on
  // Windows as its console can (the same sequence where it takes escape sequences, its console
  // functions where it does not), so that no ESC reaches a console that would show it. Called
  // only when standard output is a terminal, once the output before it is out.
  virtual void ClearScreen() = 0;
};

// The signals that would end the process in the middle of a block.
class Signals {
 public:
  virtual ~Signals() = default;

  // Holds every signal whose default action ends the process (on Windows: Ctrl-C, Ctrl-Break
  // and the closing of the console) until ReleaseSignals, which lets one that came in the
  // meantime take its usual effect; not those that no process can hold, and not those the
  // hardware raises for the program's own faults. Neither costs a system call once the first
  // hold has set things up, so a block of a few bytes can afford them.
  virtual void HoldSignals() = 0;
  virtual void ReleaseSignals() noexcept = 0;
};

// Views of the bytes of files in memory, which a system that maps files has: a read or a look
// at a file's reach that costs no system call. A speed-up, never needed: a caller without one
// reads the file.
class FileViews {
 public:
  virtual ~FileViews() = default;

  // Copies the `count` bytes at `offset` into `buffer` without a system call where the system
  // has a view of the file's bytes in memory, and tells whether it did: it does only when the
  // file held all of them at that moment. Otherwise (false) the caller reads them with ReadAt,
  // which tells how the file stands.
  virtual bool ReadFromView(int handle, std::int64_t offset, char* buffer, std::size_t count) = 0;
  // Whether the System's view of the file shows, without a system call, that the file reaches
  // beyond the page that holds its byte `end - 1` now. False wherever it cannot tell; a System
  // without views never can.
  virtual bool ViewShowsReach(int handle, std::int64_t end) = 0;
};

// The file system: the files of the current folder, and those any path the user gives leads to.
// A relative path is relative to the current folder.
class Files {
 public:
  enum class Access {
    kRead,            // an existing regular file, for reading
    kReadWrite,       // an existing regular file, for reading and writing
    kReadOrProbe,     // as kRead; a name that names no file is probed (see kNoFile)
    kReadWriteProbe,  // as kReadWrite; the same
    kCreateNew,       // a new, empty regular file, for reading and writing; the name must be free:
                      // made for its owner alone (mode 0600), whatever the process's defaults
  };

  // Where a name may lead.
  enum class Scope {
    kAnyPath,       // anywhere: a name the user gave
    kInsideFolder,  // only to a file inside the directory, through every link on the way
  };

  // What OpenFile opened.
  struct OpenedFile {
    int handle = -1;
    FileIdentity identity;
    bool created = false;    // a new regular file was created under the name
    std::int64_t size = -1;  // its length as the open found it; -1 where the System does not say
  };

  // What a name itself is, its last component not followed where it is a link.
  struct NameStatus {
    enum class Kind { kMissing, kRegular, kLink, kOther };
    Kind kind = Kind::kMissing;
    FileIdentity identity;             // of a regular file or a folder
    std::int64_t size = 0;             // of a regular file
    bool is_users = false;             // it belongs to the user the program runs as
    std::uint64_t links = 1;           // the names the file has, this one among them
    std::uint32_t permissions = 0600;  // who may do what with it (POSIX mode bits); a system
                                       // without them says 0600: its owner's alone
    std::uint64_t owner = 0;           // the user it belongs to (0 where the system has none)
    // Whether the name may be taken as one the user put there: it is the user's, or the
    // folder's owner's, or the folder is none that other users may write without owning it
    // (sticky and writable by all).
    bool trusted = true;
  };

  // The handle OpenFile returns, for the probing accesses, when the name names no file: it is
  // missing, a symbolic link that leads nowhere, or one that the file system refuses outright
  // (on Windows, a name with a character no file name may hold). Nothing is opened and nothing
  // is created: such a name counts as a missing file of length 0, and is left as it is. Of a
  // missing name the probe first makes sure that a file could be created under it, and fails
  // as the create would (a folder that may not be written, say), without leaving a trace even
  // when the process is killed meanwhile: where that takes a file under the name for a moment,
  // no signal ends the run until it is gone again.
  static constexpr int kNoFile = -2;

  virtual ~Files() = default;

  // Opens a regular file. Only regular files are opened: the name is checked before the open,
  // the open never blocks, and the opened file is checked again (failure 75 otherwise). Links
  // to regular files are followed, within `scope` (a link that leads out of it is failure 75);
  // no file is ever created through a link.
  virtual OpenedFile OpenFile(const std::string& path, Access access, Scope scope) = 0;
  virtual std::int64_t FileSize(int handle) = 0;
  // Reads up to `count` bytes at `offset`; fewer only where the file ends.
  virtual std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) = 0;
  // The program has read the file open as `handle` in order from its start up to `end`, as a
  // run reads the lines of its patch file; not a look elsewhere in it nor a second reading (the
  // search for its line ends, its digest). A system that shows how far a run has come takes
  // note; the others need do nothing.
  virtual void ReadInOrderTo(int /*handle*/, std::int64_t /*end*/) {}
  // Writes all of `bytes` at `offset`. Where the system writes through its view of the file,
  // a file that has become shorter than the bytes meanwhile is not made longer again: the
  // write fails with kReadPastEnd instead.
  virtual void WriteAt(int handle, std::int64_t offset, std::string_view bytes) = 0;
  // Whether a file this System holds open leaves other programs as free to write it, delete it
  // or rename another file over it as a closed one: only then may a file closed unwritten be kept
  // open for the next open of its name.
  virtual bool OpenFilesHinderNoOne() { return true; }
  // Closes the handle; with `flush_to_storage` its data reaches the disk first. The handle is
  // gone afterwards even when this fails.
  virtual void CloseFile(int handle, bool flush_to_storage) = 0;
  // Deletes the name, but only while it names the regular file `identity` (never a link, and
  // never a file put there by somebody else meanwhile); otherwise the name is left as it is.
  virtual void DeleteFile(const std::string& path, const FileIdentity& identity) = 0;
  // Gives the file `to` what the file `from` has beyond its bytes, and never more rights: its
  // owner and group where the system lets them be given, and otherwise none of the rights that
  // go with them (on POSIX the setuid and setgid bits); its permissions (who may read, write,
  // run it); its modification and access times, as `from` has them now. Called once the bytes
  // of `to` are written, so that no write moves them after.
  virtual void CopyAttributes(int from, int to) = 0;
  // Makes the bytes written to the file reach the disk, as a close with flush_to_storage does,
  // without closing it.
  virtual void SyncFile(int handle) = 0;
  // Makes the names of the current directory, as they are now, reach the disk: a name created,
  // renamed or deleted before it survives a loss of power.
  virtual void SyncFolder() = 0;
  // A new, empty regular file in the current directory, for reading and writing, that has no
  // name: it vanishes with its handle unless NameFile gives it one. Handle -1 where the system
  // cannot make such a file; the caller then makes a named one.
  virtual OpenedFile CreateUnnamedFile() = 0;
  // Gives the unnamed file `handle` the name `path` of the current directory; fails when the
  // name is taken.
  virtual void NameFile(int handle, const std::string& path) = 0;
  // What `path` names, its last component not followed; a missing name is kMissing.
  virtual NameStatus StatusOf(const std::string& path) = 0;
  // Gives the file named `from` the name `to`, in one step; fails when `to` is taken. Both are
  // names of the current directory.
  virtual void RenameFile(const std::string& from, const std::string& to) = 0;
  // Gives the file named `from` the name `to`, in one step, in place of whatever `to` names
  // (which is then gone, never changed): the way a file made whole is put where another was.
  // Both are names of one folder, which may be any.
  virtual void ReplaceFile(const std::string& from, const std::string& to) = 0;
  // Gives the file open as `handle` the rights a file gets that the user makes in the ordinary
  // way (on POSIX, 0666 less the umask): for a file made for its owner alone until it is whole.
  virtual void GiveUsualRights(int handle) = 0;
  // The names in a directory ("." and ".." left out). A directory that does not exist, or that
  // may be searched but not read, has no names to give; any other failure to read it fails.
  virtual std::vector<std::string> ListDirectory(const std::string& path) = 0;
  // From now on the folder `path` (a relative one from the current folder) is the current
  // folder: names are looked up there, as if the program had been started in it. Fails as an
  // open does where it is no folder; nothing changes then.
  virtual void EnterFolder(const std::string& path) = 0;

  // Holds the current folder for this process's writes, until it ends (however it ends): a
  // second process that asks meanwhile fails with kAccessDenied, "another mendex run is at
  // work in this folder". Asking again while it is held is no new request. A system that
  // cannot hold a folder (a file system without locks) goes on without.
  virtual void LockFolder() = 0;

  // The system's views of its files, where it has them; none by default.
  virtual FileViews* Views() { return nullptr; }
};

// What a process is started with, as the program reads it: its arguments, the program's name
// left out. Where one of them holds a character the program cannot take (on Windows, one that
// code page 437, the patch files' own, cannot hold), it is told instead, for the program to
// refuse: as a message can show it, with that character.
struct ProgramArguments {
  struct Unreadable {
    std::string shown;      // the argument, as a console shows it and a file holds it
    std::string character;  // the first character of it that the program cannot take
  };
  std::vector<std::string> words;
  std::optional<Unreadable> unreadable;
};

// An operating system: its streams, its signals and its files.
class System : public Streams, public Signals, public Files {};

// What one run of a program works with: where it talks to the user, what interrupts it, and
// the files it works on. An operating system gives all three; a dry run gives the system's
// streams and signals with files held in memory.
struct Host {
  // All three parts of one object that has them (a System, or a test's scripted one).
  template <typename Whole, typename = std::enable_if_t<std::is_convertible_v<Whole&, Streams&> &&
                                                        std::is_convertible_v<Whole&, Signals&> &&
                                                        std::is_convertible_v<Whole&, Files&>>>
  Host(Whole& whole) : streams(whole), signals(whole), files(whole) {}  // NOLINT: implicit
  Host(Streams& streams_of, Signals& signals_of, Files& files_of)
      : streams(streams_of), signals(signals_of), files(files_of) {}

  Streams& streams;
  Signals& signals;
  Files& files;
};

}  // namespace mendex
