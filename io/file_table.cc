#include "io/file_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "io/name_lookup.h"
#include "platform/failure.h"

namespace mendex {
namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
// Binary reads of at most this many bytes may be served from a window of kReadAheadSize; larger
// ones (a signature search's chunks, a long block) go to the file: a copy through the window
// would only cost.
constexpr std::size_t kWindowedRead = 4096;

// The first character in [begin, end) that may end a line: a carriage return or code 26, and
// in a file with Unix line ends a line feed.
const char* NextThatNeedsALook(const char* begin, const char* end, bool unix_line_ends) {
  const char line_end = unix_line_ends ? kLineFeed : kCarriageReturn;
  const auto size = static_cast<std::size_t>(end - begin);
  const void* found = std::memchr(begin, line_end, size);
  if (found != nullptr) end = static_cast<const char*>(found);
  found = std::memchr(begin, kEndOfFile, static_cast<std::size_t>(end - begin));
  return found != nullptr ? static_cast<const char*>(found) : end;
}

// The first character in [begin, end) below a blank: a line feed, a return and code 26 are,
// and so is a tab; `end` where there is none. Eight characters at a time, since a line of a
// patch file has none until its end.
const char* FirstControlCharacter(const char* begin, const char* end) {
  constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
  const char* at = begin;
  for (; end - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    // A byte below 32 sets the top bit of its lane; a lane after it may be set too, by the
    // borrow, but never one before it.
    const std::uint64_t below_blank = (word - 32 * kEachByte) & ~word & (128 * kEachByte);
    if (below_blank == 0) continue;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    break;  // the lanes are not in memory order: the characters are looked at one by one
#else
    // The lowest lane set is the first character: the multiplication counts the lanes below.
    const std::uint64_t lowest = (below_blank & (~below_blank + 1)) >> 7;
    return at + ((lowest * 0x0001020304050607ULL) >> 56);
#endif
  }
  for (; at != end; ++at) {
    if (static_cast<unsigned char>(*at) < 32) return at;
  }
  return end;
}

// How many line feeds [begin, end) holds: nearly always none, which one search tells.
int CountLineFeeds(const char* begin, const char* end) {
  int count = 0;
  while (const void* found = std::memchr(begin, kLineFeed, static_cast<std::size_t>(end - begin))) {
    ++count;
    begin = static_cast<const char*>(found) + 1;
  }
  return count;
}

}  // namespace

FileTable::~FileTable() {
  for (OpenFile& file : files_) {
    if (file.mode == Mode::kClosed) continue;
    // Every run closes its files before it ends, so this only tidies up after a test or a
    // failure of the fatal kind: there is nobody left to report a failed close to.
    try {
      CloseFile(file);
    } catch (const PlatformFailure&) {
    }
    file = OpenFile{};
  }
  while (!kept_.empty()) CloseKept(kept_.size() - 1);
}

bool FileTable::Probes(Files::Access access) {
  return access == Files::Access::kReadOrProbe || access == Files::Access::kReadWriteProbe;
}

bool FileTable::Writable(Files::Access access) {
  return access != Files::Access::kRead && access != Files::Access::kReadOrProbe;
}

void FileTable::Open(FileNumber number, const std::string& name, Files::Access access, Mode mode,
                     Files::Scope scope) {
  Naming(name, [&] { OpenNamed(number, name, access, mode, scope); });
}

void FileTable::OpenNamed(FileNumber number, const std::string& name, Files::Access access,
                          Mode mode, Files::Scope scope) {
  OpenFile& file = Slot(number);
  if (file.mode != Mode::kClosed) Fail(kOtherSystemFailure);  // one file per number
  std::string path;
  const Files::OpenedFile opened = OpenByName(name, access, scope, path);
  file = OpenFile{};
  file.mode = mode;
  file.name = name;
  file.path = std::move(path);
  file.handle = opened.handle;
  file.identity = opened.identity;
  file.writable = Writable(access);
  file.length_at_open = opened.size >= 0;
  file.known_end = std::max<std::int64_t>(opened.size, 0);
}

Files::OpenedFile FileTable::OpenByName(const std::string& name, Files::Access access,
                                        Files::Scope scope, std::string& path) {
  if (std::optional<Files::OpenedFile> kept = TakeKept(name, access, path)) return *kept;
  std::optional<PlatformFailure> missing;
  if (!folder_.Listed() || name.find('/') != std::string::npos) {
    // The name as it is written, which nearly always is the file's: no folder is listed for it.
    // A probe that finds it missing must first learn whether it is there in other letters.
    const Files::Access existing = access == Files::Access::kReadOrProbe ? Files::Access::kRead
                                   : access == Files::Access::kReadWriteProbe
                                       ? Files::Access::kReadWrite
                                       : access;
    try {
      path = name;
      return disk_.OpenFile(name, existing, scope);
    } catch (const PlatformFailure& failure) {
      if (failure.number != kFileNotFound && failure.number != kPathNotFound) throw;
      missing = failure;
    }
  }
  path = PathOf(name);
  if (missing && path == name && !Probes(access)) throw *missing;
  return disk_.OpenFile(path, access, scope);
}

std::string FileTable::PathOf(const std::string& name) {
  if (name.find('/') != std::string::npos) return ResolveName(disk_, name);
  return folder_.Resolve(name);
}

std::optional<Files::OpenedFile> FileTable::TakeKept(const std::string& name, Files::Access access,
                                                     std::string& path) {
  for (std::size_t k = 0; k < kept_.size(); ++k) {
    if (kept_[k].name != name || kept_[k].writable != Writable(access)) continue;
    // Still the file under its name: the name itself is that regular file. Anything else (a
    // link, another file, none) is looked at anew by an open of its own.
    const KeptFile kept = kept_[k];
    kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(k));
    const Files::NameStatus status = disk_.StatusOf(kept.path);
    if (status.kind == Files::NameStatus::Kind::kRegular && status.identity == kept.identity) {
      path = kept.path;
      return Files::OpenedFile{kept.handle, kept.identity, false, status.size};
    }
    try {
      disk_.CloseFile(kept.handle, false);
    } catch (const PlatformFailure&) {
      // Only read or probed: nothing is lost.
    }
    return std::nullopt;
  }
  return std::nullopt;
}

void FileTable::CloseKept(std::size_t k) {
  const KeptFile kept = kept_[k];
  kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(k));
  try {
    disk_.CloseFile(kept.handle, false);
  } catch (const PlatformFailure&) {
    // Only read or probed: nothing is lost.
  }
}

void FileTable::OpenBinary(FileNumber number, const std::string& name, Files::Scope scope) {
  Open(number, name, Files::Access::kReadWrite, Mode::kBinary, scope);
}

void FileTable::OpenOrProbe(FileNumber number, const std::string& name, bool for_writing,
                            Files::Scope scope) {
  Open(number, name, for_writing ? Files::Access::kReadWriteProbe : Files::Access::kReadOrProbe,
       Mode::kBinary, scope);
}

FileTable::Presence FileTable::Probe(FileNumber number, const std::string& name, bool for_writing,
                                     Files::Scope scope) {
  OpenOrProbe(number, name, for_writing, scope);
  // The open has just seen how long the file is, where the system tells it.
  const OpenFile& file = Slot(number);
  const bool missing = file.handle == Files::kNoFile;
  if (!missing && (file.length_at_open ? file.known_end : Length(number)) != 0) {
    return Presence::kPresent;
  }
  Close(number);
  return missing ? Presence::kMissing : Presence::kEmpty;
}

FileIdentity FileTable::Identity(FileNumber number) {
  const OpenFile& file = Slot(number);
  if (file.mode == Mode::kClosed) Fail(kBadFileNumber);
  return file.identity;
}

void FileTable::OpenLines(FileNumber number, const std::string& name, Files::Scope scope) {
  Open(number, name, Files::Access::kRead, Mode::kLines, scope);
  OpenFile& file = Slot(number);
  file.unix_line_ends = Naming(name, [&] { return HoldsNoCarriageReturn(file); });
}

void FileTable::ReadAsLines(FileNumber number) {
  OpenFile& file = Slot(number);
  if (file.mode == Mode::kClosed) Fail(kBadFileNumber);
  file.mode = Mode::kLines;
  file.unix_line_ends = Naming(file.name, [&] { return HoldsNoCarriageReturn(file); });
}

std::string_view FileTable::FirstBytes(FileNumber number) {
  const OpenFile& file = Lines(number);
  if (file.read_ahead_used != 0 || file.line_number != 0) return {};
  return std::string_view(file.read_ahead.data(), file.read_ahead.size);
}

bool FileTable::HoldsNoCarriageReturn(OpenFile& file) {
  // The first chunk is the one the lines are read from next; any after it are only looked at.
  ReadAhead later;
  ReadAhead* chunk = &file.read_ahead;
  for (std::int64_t offset = 0;; chunk = &later) {
    char* const begin = chunk->Room();
    chunk->size = disk_.ReadAt(file.handle, offset, begin, kReadAheadSize);
    if (chunk == &file.read_ahead) {
      file.read_ahead_used = 0;
      file.position = static_cast<std::int64_t>(chunk->size);
      file.text_ended = chunk->size < kReadAheadSize;
      disk_.ReadInOrderTo(file.handle, file.position);
    }
    const char* const end = begin + chunk->size;
    const char* const found = NextThatNeedsALook(begin, end, false);
    if (found != end) return *found == kEndOfFile;
    if (chunk->size < kReadAheadSize) return true;
    offset += static_cast<std::int64_t>(chunk->size);
  }
}

Int32 FileTable::Length(FileNumber number) {
  OpenFile& file = Binary(number);
  if (file.handle == Files::kNoFile) return 0;
  const Int32 length = Naming(file.name, [&] { return FitInt32(disk_.FileSize(file.handle)); });
  file.known_end = length;
  return length;
}

void FileTable::SetPosition(FileNumber number, Int32 position) {
  OpenFile& file = Binary(number);
  if (position < 0) Fail(kReadPastEnd);
  file.position = position;
}

Int32 FileTable::Position(FileNumber number) { return FitInt32(Binary(number).position); }

void FileTable::Read(FileNumber number, Int32 count, std::string& bytes) {
  OpenFile& file = Binary(number);
  if (count < 0) Fail(kInvalidArgument);
  Naming(file.name, [&] {
    if (file.handle == Files::kNoFile) Fail(kReadPastEnd);
    ReadBinary(file, static_cast<std::size_t>(count), bytes);
    if (bytes.empty() && count > 0) Fail(kReadPastEnd);
  });
  file.position += static_cast<std::int64_t>(bytes.size());
}

void FileTable::ReadBinary(OpenFile& file, std::size_t count, std::string& bytes) {
  const std::int64_t start = file.position;
  const std::int64_t end = start + static_cast<std::int64_t>(count);
  if (count <= kWindowedRead && count > 0) {
    // Copied from the System's view of the file where it has one: no system call, and the
    // file's length as sure as after a read that returned them all.
    bytes.resize(count);  // no work when it is that long already
    FileViews* const views = disk_.Views();
    if (views != nullptr && views->ReadFromView(file.handle, start, bytes.data(), count)) {
      file.last_read_end = end;
      file.shown_end = end;
      file.known_end = std::max(file.known_end, end);
      return;
    }
  }
  const std::int64_t window_end = file.window_offset + static_cast<std::int64_t>(file.window.size);
  if (count <= kWindowedRead && start >= file.window_offset && end <= window_end) {
    const auto from = static_cast<std::size_t>(start - file.window_offset);
    bytes.assign(file.window.data() + from, count);
    file.last_read_end = end;
    file.shown_end = -1;
    return;
  }
  // A small read soon after the last one is the next of a run of them: the window is filled
  // from here on. Any other read goes to the file for just its bytes, as a scattered patch
  // wants.
  const bool follows = count <= kWindowedRead && file.last_read_end >= 0 &&
                       start >= file.last_read_end &&
                       start < file.last_read_end + static_cast<std::int64_t>(kReadAheadSize);
  if (follows) {
    file.window.size = disk_.ReadAt(file.handle, start, file.window.Room(), kReadAheadSize);
    file.window_offset = start;
    bytes.assign(file.window.data(), std::min(count, file.window.size));
  } else {
    // One byte more than asked for, which costs the read nothing, shows whether the file goes
    // on after them: a write that ends there can then tell whether it made the file longer.
    bytes.resize(count + 1);  // no work when it is that long already
    const std::size_t got = disk_.ReadAt(file.handle, start, bytes.data(), count + 1);
    file.known_end = std::max(file.known_end, start + static_cast<std::int64_t>(got));
    bytes.resize(std::min(got, count));
  }
  file.last_read_end = start + static_cast<std::int64_t>(bytes.size());
  file.shown_end =
      follows ? start + static_cast<std::int64_t>(file.window.size) : file.last_read_end;
  file.known_end = std::max(file.known_end, file.shown_end);
}

void FileTable::Write(FileNumber number, std::string_view bytes) {
  OpenFile& file = Binary(number);
  if (file.handle == Files::kNoFile) Fail(kBadFileMode);
  if (!file.written) {
    const bool known = std::any_of(
        written_files_.begin(), written_files_.end(),
        [&](const WrittenFile& w) { return w.path == file.path && w.identity == file.identity; });
    if (!known) written_files_.push_back({file.name, file.path, file.identity});
  }
  file.written = true;
  Naming(file.name, [&] { disk_.WriteAt(file.handle, file.position, bytes); });
  // Every window on this file, under whichever number, shows the new bytes.
  for (OpenFile& other : files_) {
    if (other.mode != Mode::kBinary || other.window.size == 0 || other.identity != file.identity) {
      continue;
    }
    const std::int64_t from = std::max(file.position, other.window_offset);
    const std::int64_t to =
        std::min(file.position + static_cast<std::int64_t>(bytes.size()),
                 other.window_offset + static_cast<std::int64_t>(other.window.size));
    if (from >= to) continue;
    std::memcpy(other.window.Room() + (from - other.window_offset),
                bytes.data() + (from - file.position), static_cast<std::size_t>(to - from));
  }
  file.position += static_cast<std::int64_t>(bytes.size());
}

void FileTable::ReadThrough(FileNumber number, std::int64_t offset, std::size_t count,
                            std::string& bytes) {
  const OpenFile& file = Binary(number);
  if (file.handle == Files::kNoFile) Fail(kBadFileMode);
  bytes.resize(count);
  Naming(file.name,
         [&] { bytes.resize(disk_.ReadAt(file.handle, offset, bytes.data(), bytes.size())); });
}

int FileTable::Handle(FileNumber number) {
  const OpenFile& file = Slot(number);
  if (file.mode == Mode::kClosed) Fail(kBadFileNumber);
  return file.handle;
}

const std::string& FileTable::DiskPath(FileNumber number) { return Binary(number).path; }

void FileTable::NameAdded(const std::string& path) { folder_.Added(path); }

void FileTable::NameRemoved(const std::string& path) {
  folder_.Removed(path);
  for (std::size_t k = kept_.size(); k-- > 0;) {
    if (kept_[k].path == path) CloseKept(k);
  }
}

void FileTable::RequireReaches(FileNumber number, std::int64_t end) {
  const OpenFile& file = Binary(number);
  if (Length(number) < end) {
    Fail(kReadPastEnd, file.name, "the file has become shorter since its end was last seen");
  }
}

void FileTable::RequireNotShortened(FileNumber number, std::int64_t end, std::int64_t known_end) {
  const OpenFile& file = Binary(number);
  FileViews* const views = disk_.Views();
  if (end > 0 && views != nullptr && views->ViewShowsReach(file.handle, end)) return;
  RequireReaches(number, known_end);
}

void FileTable::RequireLength(FileNumber number, Int32 end) {
  const OpenFile& file = Binary(number);
  if (file.shown_end >= end) return;
  if (Length(number) < end) {
    Fail(kReadPastEnd, file.name, "the file has become shorter since its bytes were read");
  }
}

int FileTable::ReadAheadAndPeek(OpenFile& file) {
  // A read that came back short met the end of the file: there is nothing more to read.
  if (file.text_ended) return -1;
  const std::size_t got =
      disk_.ReadAt(file.handle, file.position, file.read_ahead.Room(), kReadAheadSize);
  file.text_ended = got < kReadAheadSize;
  file.read_ahead.size = got;
  file.read_ahead_used = 0;
  file.position += static_cast<std::int64_t>(got);
  disk_.ReadInOrderTo(file.handle, file.position);
  if (got == 0) return -1;
  return static_cast<unsigned char>(file.read_ahead.data()[0]);
}

bool FileTable::HasUnixLineEnds(FileNumber number) { return Lines(number).unix_line_ends; }

std::optional<std::string_view> FileTable::WholeText(FileNumber number) {
  const OpenFile& file = Slot(number);
  if (file.mode != Mode::kLines) return std::nullopt;
  const bool from_the_start = file.position == static_cast<std::int64_t>(file.read_ahead.size);
  if (!file.text_ended || !from_the_start || file.read_ahead.data() == nullptr) return std::nullopt;
  return std::string_view(file.read_ahead.data(), file.read_ahead.size);
}

int FileTable::LineNumber(FileNumber number) { return Lines(number).line_number; }

void FileTable::ReadLineNamed(OpenFile& file, std::string& line) {
  const int first = PeekCharacter(file);
  if (first < 0 || first == kEndOfFile) Fail(kReadPastEnd);
  file.line_number = file.line_ends_read + 1;
  if (TakeWholeLine(file, line)) return;
  line.clear();
  for (;;) {
    const int next = PeekCharacter(file);
    if (next < 0 || next == kEndOfFile) break;  // code 26 stays unread: nothing follows it
    if (file.unix_line_ends && next == kLineFeed) {
      ++file.read_ahead_used;
      ++file.line_ends_read;
      break;
    }
    // A return ends the line, except right after a line feed that belongs to the line.
    const bool after_line_feed = !line.empty() && line.back() == kLineFeed;
    if (next == kCarriageReturn && !after_line_feed) {
      ++file.read_ahead_used;
      if (PeekCharacter(file) != kLineFeed) ++file.line_ends_read;  // a return alone
      while (PeekCharacter(file) == kLineFeed) {
        ++file.read_ahead_used;
        ++file.line_ends_read;
      }
      break;
    }
    if (line.size() == kMaxTextLine) break;  // the rest is the next line
    // This character belongs to the line, and so do those after it, in the bytes read ahead, up
    // to the next one that needs a look or the end of the room.
    const char* begin = file.read_ahead.data() + file.read_ahead_used;
    const std::size_t available = file.read_ahead.size - file.read_ahead_used;
    const char* end = begin + std::min(available, kMaxTextLine - line.size());
    const char* stop = NextThatNeedsALook(begin + 1, end, file.unix_line_ends);
    line.append(begin, stop);
    // Where line feeds end lines, none is among these; elsewhere an editor still counts them.
    if (!file.unix_line_ends) file.line_ends_read += CountLineFeeds(begin, stop);
    file.read_ahead_used += static_cast<std::size_t>(stop - begin);
  }
}

// Inlined into the reading of every line, which a patch file of millions of them pays for once
// a line: the compiler, left to itself, calls it.
[[gnu::always_inline]] inline bool FileTable::TakeWholeLine(OpenFile& file, std::string& line) {
  const char* const data = file.read_ahead.data();
  const char* const begin = data + file.read_ahead_used;
  const char* const end = data + file.read_ahead.size;
  if (*begin == kLineFeed || *begin == kCarriageReturn) return false;  // may end a line at once
  // A line of kMaxTextLine characters may still end right after them.
  const char* const room_end =
      begin + std::min(static_cast<std::size_t>(end - begin), kMaxTextLine + 1);
  const char line_end = file.unix_line_ends ? kLineFeed : kCarriageReturn;
  const char* stop = begin;
  for (;; ++stop) {
    stop = FirstControlCharacter(stop, room_end);
    if (stop == room_end || *stop == kEndOfFile) return false;
    if (*stop == line_end) break;
    if (*stop == kLineFeed) return false;  // within a line: counted one by one
  }
  const char* next = stop + 1;
  int line_ends = 1;
  if (!file.unix_line_ends) {
    // The line feeds after the return end the line with it, each counted as a line's end; a
    // return alone counts as one. More of them may follow beyond the bytes read ahead.
    while (next != end && *next == kLineFeed) ++next;
    if (next == end) return false;
    line_ends = std::max(1, static_cast<int>(next - (stop + 1)));
  }
  // Into the line's own storage: it never overlaps the bytes read ahead.
  line.resize(static_cast<std::size_t>(stop - begin));
  std::memcpy(line.data(), begin, line.size());
  file.read_ahead_used = static_cast<std::size_t>(next - data);
  file.line_ends_read += line_ends;
  return true;
}

void FileTable::CloseFile(const OpenFile& file) {
  if (file.handle == Files::kNoFile) return;
  try {
    Naming(file.name, [&] { disk_.CloseFile(file.handle, file.written); });
  } catch (const PlatformFailure&) {
    if (file.written) unflushed_ = true;
    throw;
  }
}

void FileTable::Close(FileNumber number) {
  OpenFile& file = Slot(number);
  if (file.mode == Mode::kClosed) return;
  const OpenFile closing = std::exchange(file, OpenFile{});  // free even if the close fails
  if (closing.mode == Mode::kBinary && !closing.written && closing.handle >= 0 &&
      disk_.OpenFilesHinderNoOne()) {
    // A file only read is kept open for a while, for the next open of its name: the P line
    // after the X line's probe. Not where a file held open stands in the way of other
    // programs.
    if (kept_.size() == kKeptFiles) CloseKept(0);
    kept_.push_back(
        {closing.name, closing.path, closing.identity, closing.handle, closing.writable});
    return;
  }
  CloseFile(closing);
}

std::optional<FileIdentity> IdentityUnderName(Files& files, const std::string& path) {
  try {
    // The name itself first, which is nearly always the file; a link is followed as the open
    // that found the file followed it.
    const Files::NameStatus status = files.StatusOf(path);
    if (status.kind == Files::NameStatus::Kind::kRegular) return status.identity;
    if (status.kind != Files::NameStatus::Kind::kLink) return std::nullopt;
    const Files::OpenedFile opened =
        files.OpenFile(path, Files::Access::kRead, Files::Scope::kInsideFolder);
    files.CloseFile(opened.handle, false);
    return opened.identity;
  } catch (const PlatformFailure&) {
    return std::nullopt;  // gone, or become something that cannot be opened as the file
  }
}

void FileTable::RequireWrittenFilesUnderTheirNames() {
  for (const WrittenFile& written : written_files_) {
    if (IdentityUnderName(disk_, written.path) != written.identity) {
      Fail(kAccessDenied, written.name,
           "it is no longer the file under its name: another program has put another file in "
           "its place, or taken it away, while it was patched");
    }
  }
}

void FileTable::CloseAll() {
  // Every file is closed even when one of them fails, so that no file stays open and none is
  // closed twice; the first failure is passed on to the caller.
  std::optional<PlatformFailure> first;
  for (FileNumber number = 1; number <= kFileNumbers; ++number) {
    try {
      Close(number);
    } catch (const PlatformFailure& failure) {
      if (!first) first = failure;
    }
  }
  if (first) throw *first;
}

}  // namespace mendex
