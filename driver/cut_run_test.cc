// The finish rule against every state a cut run can leave, and against the states around them.
//
// A generated patch (one or two small files, a few blocks, some of them on both files) runs
// once as it would to its end, with every write it makes, to the targets and to the record,
// logged. From the log come the states a kill leaves (the files as the writes left them, up to
// any byte of any write) and those a loss of power leaves (each 512-byte piece of each target
// as it was at any moment since its last flush). The next run, on each, must leave the files as
// one clean run does. Around them, states no cut can leave (a byte outside the blocks changed,
// the same bytes in another file, no record, the record of the patch file before a change) must
// be treated as a run without a record treats them: a block that looks cut short is never
// finished. Everything runs in memory, on the program's own MemorySystem.
//
// MENDEX_CUT_CASES sets how many states are tried (100,000 by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver/mendex.h"
#include "io/memory_system.h"
#include "platform/system_wrapper.h"
#include "session/patch_session.h"
#include "session/run_record.h"
#include "testing/patch_builder.h"
#include "testing/temp_dir.h"

namespace mendex {
namespace {

using Files = std::map<std::string, std::string>;  // by name, the bytes

// One generated block: on A, on B or on both, at its offset in each.
struct GeneratedBlock {
  bool on_a = true;
  bool on_b = false;
  std::int64_t a_offset = 0;
  std::int64_t b_offset = 0;
  std::vector<int> old_bytes;  // every one compared
  std::vector<int> new_bytes;  // 256: left as it is
};

// One write of a run, or a flush of a file, in the order the run made them.
struct Event {
  enum class Kind { kCreate, kWrite, kSync, kDelete } kind;
  std::string path;
  std::int64_t offset = 0;
  std::string bytes;
};

// Passes every call on to a MemorySystem and logs what changes its files.
class LoggingSystem final : public SystemWrapper {
 public:
  explicit LoggingSystem(Host inner) : SystemWrapper(inner) {}
  std::vector<Event> events;

  OpenedFile OpenFile(const std::string& path, Access access, Scope scope) override {
    const OpenedFile opened = SystemWrapper::OpenFile(path, access, scope);
    if (opened.handle >= 0) paths_[opened.handle] = path;
    if (opened.created) events.push_back({Event::Kind::kCreate, path, 0, {}});
    return opened;
  }
  void WriteAt(int handle, std::int64_t offset, std::string_view bytes) override {
    events.push_back({Event::Kind::kWrite, paths_[handle], offset, std::string(bytes)});
    SystemWrapper::WriteAt(handle, offset, bytes);
  }
  void SyncFile(int handle) override {
    events.push_back({Event::Kind::kSync, paths_[handle], 0, {}});
    SystemWrapper::SyncFile(handle);
  }
  void CloseFile(int handle, bool flush) override {
    if (flush) events.push_back({Event::Kind::kSync, paths_[handle], 0, {}});
    SystemWrapper::CloseFile(handle, flush);
  }
  void DeleteFile(const std::string& path, const FileIdentity& identity) override {
    events.push_back({Event::Kind::kDelete, path, 0, {}});
    SystemWrapper::DeleteFile(path, identity);
  }

 private:
  std::map<int, std::string> paths_;
};

// The files after `events` up to `count` of them, and the first `part` bytes of the next write.
Files Replayed(Files files, const std::vector<Event>& events, std::size_t count,
               std::size_t part = 0) {
  for (std::size_t e = 0; e < events.size() && e <= count; ++e) {
    const Event& event = events[e];
    const bool partial = e == count;
    if (partial && (event.kind != Event::Kind::kWrite || part == 0)) break;
    switch (event.kind) {
      case Event::Kind::kCreate:
        files[event.path] = "";
        break;
      case Event::Kind::kWrite: {
        std::string& bytes = files[event.path];
        const std::string written = partial ? event.bytes.substr(0, part) : event.bytes;
        const auto offset = static_cast<std::size_t>(event.offset);
        if (bytes.size() < offset + written.size()) bytes.resize(offset + written.size());
        bytes.replace(offset, written.size(), written);
        break;
      }
      case Event::Kind::kSync:
        break;
      case Event::Kind::kDelete:
        files.erase(event.path);
        break;
    }
  }
  return files;
}

// What one run of the patch did: its exit status and the files it left.
struct RunResult {
  int status = -1;
  Files files;
};

const char* const kTargets[] = {"A.EXE", "B.EXE"};

// Runs mendex on `files`, answering Y, in a folder of its own made in this order (so that each
// file has the identity it had in the run that logged it); `logged` gets its events.
// The folder of `files`, each made in the order of RunOn's (so that each file has the identity
// it had in the run that logged it, whichever of them are missing).
void MakeFolder(MemorySystem& memory, const Files& files) {
  for (const char* name : {"FIX.PAT", "A.EXE", "B.EXE", kRecordName}) {
    const auto file = files.find(name);
    memory.PutFile(name, file != files.end() ? file->second : "");
    if (file == files.end()) memory.DeleteFile(name, memory.StatusOf(name).identity);
  }
}

RunResult RunOn(const Files& files, std::vector<Event>* logged = nullptr) {
  MemorySystem memory;
  MakeFolder(memory, files);
  LoggingSystem logging(memory);
  PatchSession session;
  session.Options.AnswerYes = true;
  RunResult result;
  result.status = RunMendex(logging, "FIX.PAT", session);
  for (const char* name : {"FIX.PAT", "A.EXE", "B.EXE", kRecordName}) {
    if (const std::optional<std::string> bytes = memory.Contents(name)) result.files[name] = *bytes;
  }
  if (logged != nullptr) *logged = std::move(logging.events);
  return result;
}

// The targets of `files` only.
Files Targets(const Files& files) {
  Files targets;
  for (const char* name : kTargets) {
    const auto file = files.find(name);
    if (file != files.end()) targets[name] = file->second;
  }
  return targets;
}

std::string ByteList(const std::vector<int>& values) {
  std::string list;
  for (const int value : values) list += (list.empty() ? "" : ",") + std::to_string(value);
  return list;
}

// A generated patch, the files it is for, and how a run without any record treats a state.
class Generated {
 public:
  explicit Generated(unsigned seed) : random_(seed) {
    two_files_ = Chance(40);
    files_["A.EXE"] = Bytes(64 + Below(1400));
    if (two_files_) files_["B.EXE"] = files_["A.EXE"];
    const int count = 1 + static_cast<int>(Below(4));
    for (int b = 0; b < count; ++b) AddBlock();
    if (two_files_) ChangeBOutsideItsBlocks();
    for (GeneratedBlock& block : blocks_) TakeOldBytes(block);
    files_["FIX.PAT"] = PatchText();
  }

  const Files& files() const { return files_; }
  bool Chance(unsigned percent) { return Below(100) < percent; }
  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

  // What a run that finishes nothing (no record proves a cut) leaves of `files`. A run stops,
  // with a failure, before it first writes one of the files `guarded` (those a record of another
  // patch file names).
  RunResult WithoutRecord(const Files& files, const std::vector<std::string>& guarded = {}) const {
    RunResult result{0, files};
    for (const GeneratedBlock& block : blocks_) {
      result.status = ApplyModel(block, result.files, guarded);
      if (result.status != 0) break;
    }
    return result;
  }

  // Whether some block of `files` holds bytes that are neither its old nor its new ones.
  bool LooksCut(const Files& files) const {
    for (const GeneratedBlock& block : blocks_) {
      for (const auto& [name, offset] : PlacesOf(block)) {
        const std::string& bytes = files.at(name);
        if (!Holds(block.old_bytes, bytes, offset) && !Holds(block.new_bytes, bytes, offset)) {
          return true;
        }
      }
    }
    return false;
  }

  // The files as generated, with the last block that writes holding the start of its new bytes,
  // as a block cut short would: another build, which no record names.
  Files LastBlockLookingCut() const {
    Files files = Targets(files_);
    for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
      for (const auto& [name, offset] : PlacesOf(*block)) {
        for (std::size_t i = 0; i < block->new_bytes.size(); ++i) {
          const int value = block->new_bytes[i];
          if (value == kAnyByte || value == block->old_bytes[i]) continue;
          files[name][static_cast<std::size_t>(offset) + i] = static_cast<char>(value);
          if (LooksCut(files)) return files;
        }
      }
    }
    return {};
  }

  // `files` with a block that looks cut short made into a state no cut can leave: in one 512-byte
  // piece, a byte that a write changes holds its old value and a later one the new (a write of a
  // later byte reached the disk, one of an earlier did not); a byte of the block holds a third
  // value; or one that the block leaves as it is has changed. Nothing where no block looks cut.
  std::optional<Files> CutBlockNoCutLeaves(const Files& files) {
    Files changed = files;
    for (const GeneratedBlock& block : blocks_) {
      for (const auto& [name, offset] : PlacesOf(block)) {
        std::string& bytes = changed.at(name);
        if (Holds(block.old_bytes, bytes, offset) || Holds(block.new_bytes, bytes, offset)) {
          continue;
        }
        std::vector<std::size_t> written;  // where the block's new bytes differ from the old
        std::vector<std::size_t> kept;     // where the block leaves the old byte
        for (std::size_t i = 0; i < block.new_bytes.size(); ++i) {
          const bool writes =
              block.new_bytes[i] != kAnyByte && block.new_bytes[i] != block.old_bytes[i];
          (writes ? written : kept).push_back(static_cast<std::size_t>(offset) + i);
        }
        if (!kept.empty() && Chance(30)) {
          // A byte that no write of the block changes, changed.
          const std::size_t at = kept[Below(kept.size())];
          bytes[at] = static_cast<char>(static_cast<unsigned char>(bytes[at]) ^ (1 + Below(255)));
          return changed;
        }
        const std::size_t at = written[Below(written.size())];
        const std::size_t i = at - static_cast<std::size_t>(offset);
        std::size_t last = at;
        for (const std::size_t later : written) {
          if (later / 512 == at / 512) last = later;
        }
        if (last != at && Chance(70)) {
          bytes[at] = static_cast<char>(block.old_bytes[i]);
          bytes[last] = static_cast<char>(block.new_bytes[last - static_cast<std::size_t>(offset)]);
        } else {
          char value = bytes[at];
          while (value == static_cast<char>(block.old_bytes[i]) ||
                 value == static_cast<char>(block.new_bytes[i])) {
            value = static_cast<char>(Below(256));
          }
          bytes[at] = value;
        }
        return changed;
      }
    }
    return std::nullopt;
  }

  // Whether every block that looks cut short in `before` is as it was in `after`.
  bool CutBlocksAsTheyWere(const Files& before, const Files& after) const {
    for (const GeneratedBlock& block : blocks_) {
      for (const auto& [name, offset] : PlacesOf(block)) {
        const std::string& bytes = before.at(name);
        if (Holds(block.old_bytes, bytes, offset) || Holds(block.new_bytes, bytes, offset)) {
          continue;
        }
        const auto at = static_cast<std::size_t>(offset);
        if (after.at(name).compare(at, block.new_bytes.size(), bytes, at, block.new_bytes.size()) !=
            0) {
          return false;
        }
      }
    }
    return true;
  }

  // A byte outside every block of a target of `files` that holds a block that looks cut short:
  // its name and offset.
  std::pair<std::string, std::size_t> OutsideTheBlocks(const Files& files) {
    std::vector<std::string> cut;
    for (const GeneratedBlock& block : blocks_) {
      for (const auto& [name, offset] : PlacesOf(block)) {
        const std::string& bytes = files.at(name);
        if (!Holds(block.old_bytes, bytes, offset) && !Holds(block.new_bytes, bytes, offset)) {
          cut.push_back(name);
        }
      }
    }
    for (;;) {
      const std::string name = cut[Below(cut.size())];
      const std::size_t at = Below(files_.at(name).size());
      if (!InABlock(name, static_cast<std::int64_t>(at))) return {name, at};
    }
  }

 private:
  std::string Bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(Below(256));
    return bytes;
  }

  std::vector<std::pair<std::string, std::int64_t>> PlacesOf(const GeneratedBlock& block) const {
    std::vector<std::pair<std::string, std::int64_t>> places;
    if (block.on_a) places.emplace_back("A.EXE", block.a_offset);
    if (block.on_b) places.emplace_back("B.EXE", block.b_offset);
    return places;
  }

  bool InABlock(const std::string& name, std::int64_t at) const {
    for (const GeneratedBlock& block : blocks_) {
      for (const auto& [file, offset] : PlacesOf(block)) {
        const auto length = static_cast<std::int64_t>(block.new_bytes.size());
        if (file == name && at >= offset && at < offset + length) return true;
      }
    }
    return false;
  }

  bool Free(const std::string& name, std::int64_t offset, std::int64_t length) const {
    for (std::int64_t at = offset; at < offset + length; ++at) {
      if (InABlock(name, at)) return false;
    }
    return true;
  }

  void AddBlock() {
    const auto size = static_cast<std::int64_t>(files_.at("A.EXE").size());
    const auto length = static_cast<std::int64_t>(1 + Below(Chance(20) ? 600 : 40));
    if (length >= size) return;
    GeneratedBlock block;
    block.on_b = two_files_ && Chance(50);
    block.on_a = !block.on_b || Chance(60);
    for (int tries = 0; tries < 20; ++tries) {
      block.a_offset = static_cast<std::int64_t>(Below(static_cast<std::size_t>(size - length)));
      block.b_offset =
          Chance(50) ? block.a_offset
                     : static_cast<std::int64_t>(Below(static_cast<std::size_t>(size - length)));
      if ((!block.on_a || Free("A.EXE", block.a_offset, length)) &&
          (!block.on_b || Free("B.EXE", block.b_offset, length))) {
        block.new_bytes.assign(static_cast<std::size_t>(length), 0);
        blocks_.push_back(block);
        return;
      }
    }
  }

  // B is A with some bytes changed, but where a block on both files has its old bytes: there it
  // holds A's.
  void ChangeBOutsideItsBlocks() {
    std::string& b = files_["B.EXE"];
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (Chance(10)) b[i] = static_cast<char>(Below(256));
    }
    for (const GeneratedBlock& block : blocks_) {
      if (!block.on_a || !block.on_b) continue;
      for (std::size_t i = 0; i < block.new_bytes.size(); ++i) {
        b[static_cast<std::size_t>(block.b_offset) + i] =
            files_["A.EXE"][static_cast<std::size_t>(block.a_offset) + i];
      }
    }
  }

  void TakeOldBytes(GeneratedBlock& block) {
    const std::string& from = block.on_a ? files_["A.EXE"] : files_["B.EXE"];
    const std::int64_t offset = block.on_a ? block.a_offset : block.b_offset;
    block.old_bytes.clear();
    for (std::size_t i = 0; i < block.new_bytes.size(); ++i) {
      const int old = static_cast<unsigned char>(from[static_cast<std::size_t>(offset) + i]);
      block.old_bytes.push_back(old);
      block.new_bytes[i] = Chance(15) ? kAnyByte : Chance(15) ? old : static_cast<int>(Below(256));
    }
  }

  std::string PatchText() const {
    testing::Patch patch{"V1.1", two_files_ ? "XA,B" : "XA"};
    for (const GeneratedBlock& block : blocks_) {
      const bool both = block.on_a && block.on_b;
      patch.Line(both ? "PA,B" : block.on_a ? "PA" : "PB");
      const std::string offsets =
          both ? std::to_string(block.a_offset) + "," + std::to_string(block.b_offset)
               : std::to_string(block.on_a ? block.a_offset : block.b_offset);
      const std::string count = std::to_string(block.new_bytes.size());
      std::vector<std::string> lines;
      lines.push_back("M" + count + ":1:" + ByteList(block.old_bytes));
      lines.push_back("D" + ByteList(block.new_bytes));
      SplitLongLines(lines);
      patch.Block("S" + offsets + ":" + count + ":217:", lines);
    }
    return patch.Line("END").Text();
  }

  // Lists longer than a line may be go on in continuation lines, 40 values each.
  static void SplitLongLines(std::vector<std::string>& lines) {
    std::vector<std::string> split;
    for (const std::string& line : lines) {
      std::size_t start = 0;
      int values = 0;
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != ',' || ++values % 40 != 0) continue;
        split.push_back(line.substr(start, i - start));
        start = i + 1;
      }
      split.push_back(line.substr(start));
    }
    lines = std::move(split);
  }

  static bool Holds(const std::vector<int>& values, const std::string& bytes, std::int64_t offset) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto at = static_cast<std::size_t>(offset) + i;
      if (values[i] != kAnyByte && values[i] != static_cast<unsigned char>(bytes[at])) return false;
    }
    return true;
  }

  // One block as a run applies it with nothing to finish: tests of every file, then the writes;
  // the exit status a run ends with there, 0 where it goes on.
  int ApplyModel(const GeneratedBlock& block, Files& files,
                 const std::vector<std::string>& guarded) const {
    std::vector<std::pair<std::string, std::int64_t>> to_write;
    for (const auto& [name, offset] : PlacesOf(block)) {
      if (Holds(block.new_bytes, files.at(name), offset)) continue;
      if (!Holds(block.old_bytes, files.at(name), offset)) return 1;
      to_write.emplace_back(name, offset);
    }
    for (const auto& [name, offset] : to_write) {
      if (std::find(guarded.begin(), guarded.end(), name) != guarded.end()) return 2;
    }
    for (const auto& [name, offset] : to_write) {
      for (std::size_t i = 0; i < block.new_bytes.size(); ++i) {
        if (block.new_bytes[i] == kAnyByte) continue;
        files[name][static_cast<std::size_t>(offset) + i] = static_cast<char>(block.new_bytes[i]);
      }
    }
    return 0;
  }

  std::mt19937 random_;
  bool two_files_ = false;
  Files files_;
  std::vector<GeneratedBlock> blocks_;
};

// A state a loss of power leaves after `count` events: each 512-byte piece of each target as it
// was at some moment since that target's last flush.
Files LossOfPower(Generated& generated, const Files& start, const std::vector<Event>& events,
                  std::size_t count) {
  Files state = Replayed(start, events, count);
  for (const char* name : kTargets) {
    if (state.count(name) == 0) continue;
    std::size_t since = 0;  // the events after the target's last flush
    for (std::size_t e = 0; e < count && e < events.size(); ++e) {
      if (events[e].kind == Event::Kind::kSync && events[e].path == name) since = e + 1;
    }
    std::string& bytes = state[name];
    for (std::size_t piece = 0; piece < bytes.size(); piece += 512) {
      const std::size_t moment = since + generated.Below(count - std::min(since, count) + 1);
      const std::string then = Replayed(start, events, moment).at(name);
      const std::size_t length = std::min<std::size_t>(512, bytes.size() - piece);
      bytes.replace(piece, length, then.substr(piece, length));
    }
  }
  return state;
}

class CutRunTest : public ::testing::Test {
 protected:
  // Checks one state that a cut run can leave: the next run does the job of one clean run.
  void ExpectFinished(const Files& state, const RunResult& clean, const std::string& what) {
    const RunResult next = RunOn(state);
    ++tried_;
    if (generated_->LooksCut(Targets(state))) ++finished_cut_;
    if (next.status == 0 && Targets(next.files) == Targets(clean.files) &&
        next.files.count(kRecordName) == 0) {
      return;
    }
    ADD_FAILURE() << what << ": the next run ended with " << next.status;
    ++failed_;
  }

  // Checks one state no cut run can leave: a run finishes nothing there.
  void ExpectNothingFinished(const Generated& generated, const Files& state,
                             const std::string& what) {
    ExpectAsWithoutRecord(generated, state, {}, what);
  }

  void ExpectAsWithoutRecord(const Generated& generated, const Files& state,
                             const std::vector<std::string>& guarded, const std::string& what) {
    const RunResult next = RunOn(state);
    const RunResult expected = generated.WithoutRecord(Targets(state), guarded);
    ++tried_;
    if (generated.LooksCut(Targets(state))) ++looked_cut_;
    if (next.status == expected.status && Targets(next.files) == expected.files) return;
    ADD_FAILURE() << what << ": status " << next.status
                  << ", a run without the record: " << expected.status << "\n"
                  << state.at("FIX.PAT") << "\nrecord: "
                  << (state.count(kRecordName) != 0 ? state.at(kRecordName).substr(0, 300)
                                                    : "none");
    ++failed_;
  }

  // The states around `state` that no cut can leave.
  void ExpectNoFinishAround(Generated& generated, const Files& state) {
    Files changed = state;
    const auto [name, at] = generated.OutsideTheBlocks(Targets(state));
    char& byte = changed[name][at];
    byte = static_cast<char>(static_cast<unsigned char>(byte) ^ (1 + generated.Below(255)));
    ExpectNothingFinished(generated, changed, "a byte outside the blocks changed");
    if (std::optional<Files> no_cut = generated.CutBlockNoCutLeaves(state)) {
      ExpectNothingFinished(generated, *no_cut, "a block in a state no cut leaves");
    }
    Files without = state;
    without.erase(kRecordName);
    ExpectNothingFinished(generated, without, "no record");
    ExpectNothingFinishedInNewFiles(generated, state);
    Files edited = state;
    edited["FIX.PAT"] = "'changed since\r\n" + state.at("FIX.PAT");
    ExpectNoCutBlockWritten(generated, edited, "the patch file changed since");
  }

  // The state's bytes in new files under the target names: the record named the ones the run
  // found, which have gone.
  void ExpectNothingFinishedInNewFiles(const Generated& generated, const Files& state) {
    MemorySystem memory;
    // Files made first take the identities the run that made the record gave its targets.
    for (const char* name : {"ONE", "TWO", "THREE"}) memory.PutFile(name, "x");
    for (const char* name : {"FIX.PAT", "A.EXE", "B.EXE", kRecordName}) {
      const auto file = state.find(name);
      if (file != state.end()) memory.PutFile(name, file->second);
    }
    PatchSession session;
    session.Options.AnswerYes = true;
    const int status = RunMendex(memory, "FIX.PAT", session);
    const RunResult expected = generated.WithoutRecord(Targets(state));
    Files after;
    for (const char* name : kTargets) {
      if (const auto bytes = memory.Contents(name)) after[name] = *bytes;
    }
    ++tried_;
    if (status == expected.status && after == expected.files) return;
    ADD_FAILURE() << "the same bytes in other files: status " << status;
    ++failed_;
  }

  // A run of another patch file finishes nothing, and stops before it first writes a file that
  // the record of the interrupted run names.
  void ExpectNoCutBlockWritten(const Generated& generated, const Files& state,
                               const std::string& what) {
    std::vector<std::string> guarded;
    const std::string record = state.count(kRecordName) != 0 ? state.at(kRecordName) : "";
    for (const auto& [name, identity] : {std::pair{"A.EXE", 2}, std::pair{"B.EXE", 3}}) {
      const std::string line =
          "found 1 " + std::to_string(~std::uint64_t{0}) + " " + std::to_string(identity) + " ";
      if (record.find(line) != std::string::npos) guarded.push_back(name);
    }
    ExpectAsWithoutRecord(generated, state, guarded, what);
  }

  // A state that the next run, cut in turn, leaves: the one after it must finish the job too.
  void ExpectChainFinished(Generated& generated, const Files& state, const RunResult& clean,
                           const std::string& what) {
    std::vector<Event> events;
    RunOn(state, &events);
    const std::size_t count = generated.Below(events.size() + 1);
    ExpectFinished(Replayed(state, events, count), clean, what + ", then the next run cut too");
  }

  const Generated* generated_ = nullptr;
  int tried_ = 0;
  int finished_cut_ = 0;  // states that held a block cut short, and were finished
  int looked_cut_ = 0;
  int failed_ = 0;
};

int CasesToTry() {
  const char* asked = std::getenv("MENDEX_CUT_CASES");
  return asked != nullptr ? std::atoi(asked) : 100000;
}

TEST_F(CutRunTest, EveryStateACutCanLeaveIsFinishedAndNoOtherIs) {
  const int cases = CasesToTry();
  for (unsigned seed = 1; tried_ < cases && failed_ < 5; ++seed) {
    Generated generated(seed);
    generated_ = &generated;
    const RunResult clean = RunOn(generated.files());
    ASSERT_EQ(clean.status, 0) << "seed " << seed;
    // Another build that holds a block as a cut would leave it, with no record: the run's own
    // part of the record, made as it writes the blocks before, is no evidence.
    Files other_build = generated.LastBlockLookingCut();
    if (!other_build.empty()) {
      other_build["FIX.PAT"] = generated.files().at("FIX.PAT");
      ExpectNothingFinished(generated, other_build, "another build, no record");
    }
    std::vector<Event> events;
    RunOn(generated.files(), &events);
    for (int pick = 0; pick < 4; ++pick) {
      const std::size_t count = generated.Below(events.size() + 1);
      const Event* next = count < events.size() ? &events[count] : nullptr;
      const std::size_t part = next != nullptr && next->kind == Event::Kind::kWrite
                                   ? generated.Below(next->bytes.size())
                                   : 0;
      const Files killed = Replayed(generated.files(), events, count, part);
      const std::string where = "seed " + std::to_string(seed) + ", " + std::to_string(count) +
                                " events and " + std::to_string(part) + " bytes";
      ExpectFinished(killed, clean, "a kill after " + where);
      const Files cut = LossOfPower(generated, generated.files(), events, count);
      ExpectFinished(cut, clean, "a loss of power after " + where);
      if (generated.LooksCut(Targets(cut))) ExpectNoFinishAround(generated, cut);
      if (generated.LooksCut(Targets(killed))) {
        ExpectNoFinishAround(generated, killed);
        ExpectChainFinished(generated, killed, clean, "a kill after " + where);
      }
    }
  }
  EXPECT_EQ(failed_, 0);
  // Blocks cut short must have been finished, and the states around them must have held blocks
  // that look cut, or they prove nothing.
  std::printf("%d states: %d finished with a block cut short, %d around them\n", tried_,
              finished_cut_, looked_cut_);
  EXPECT_GT(finished_cut_, tried_ / 10);
  EXPECT_GT(looked_cut_, tried_ / 10);
}

}  // namespace
}  // namespace mendex

namespace mendex {
namespace {

TEST(CutRunOfTwoFilesTest, ARunThatDidNotSeeATargetKeepsWhatTheRecordSaysOfIt) {
  // A run cut in B.EXE's block, after A.EXE's; the next run finds A.EXE alone, and completes.
  const Files start = {{"FIX.PAT", testing::Patch{"XA,B", "PA"}
                                       .Block("S2:4:217:", {"M4:1:50,51,52,53", "D87,88,89,90"})
                                       .Line("PB")
                                       .Block("S2:4:217:", {"M4:1:50,51,52,53", "D87,88,89,90"})
                                       .Line("END")
                                       .Text()},
                       {"A.EXE", "0123456789abcdef"},
                       {"B.EXE", "0123456789abcdef"}};
  std::vector<Event> events;
  ASSERT_EQ(RunOn(start, &events).status, 0);
  std::size_t into_b = 0;  // the event that writes B.EXE's block
  while (events[into_b].kind != Event::Kind::kWrite || events[into_b].path != "B.EXE") ++into_b;
  const Files cut = Replayed(start, events, into_b, 2);
  ASSERT_EQ(cut.at("B.EXE"), "01WX456789abcdef");
  Files without_b = cut;
  without_b.erase("B.EXE");
  const RunResult alone = RunOn(without_b);
  EXPECT_EQ(alone.status, 0);
  EXPECT_EQ(alone.files.at("A.EXE"), "01WXYZ6789abcdef");
  // The record still names B.EXE, as the cut run found it: once it is back, it is finished.
  ASSERT_EQ(alone.files.count(kRecordName), 1u);
  Files back = alone.files;
  back["B.EXE"] = cut.at("B.EXE");
  const RunResult again = RunOn(back);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.files.at("B.EXE"), "01WXYZ6789abcdef");
  EXPECT_EQ(again.files.count(kRecordName), 0u);
  // But A.EXE, which that run settled, is no longer the cut run's to finish.
  back["A.EXE"] = "01WX456789abcdef";
  EXPECT_EQ(RunOn(back).status, 1);
}

TEST(CutRunOfTwoFilesTest, ABlockThatAnEarlierBlockOverlapsIsNeverFinished) {
  // Two blocks at one place: the second expects the bytes the first replaces, and the first's
  // new bytes are a start of the second's. A run cut before it wrote anything leaves a record;
  // the next run writes the first block, which makes the second look cut: its own write, no
  // cut's, so the second is refused as a clean run refuses it.
  std::string a(600, '\0');
  a.replace(100, 4, "\x0a\x0b\x0c\x0d");
  const Files start = {{"FIX.PAT", testing::Patch{"V1.1", "XA.EXE", "PA.EXE"}
                                       .Block("S100:4:217:", {"M4:1:10,11,12,13", "D1,2,12,13"})
                                       .Block("S100:4:217:", {"M4:1:10,11,12,13", "D1,2,9,9"})
                                       .Line("END")
                                       .Text()},
                       {"A.EXE", a}};
  const RunResult clean = RunOn(start);
  ASSERT_EQ(clean.status, 1);
  std::vector<Event> events;
  RunOn(start, &events);
  std::size_t first_write = 0;
  while (events[first_write].kind != Event::Kind::kWrite || events[first_write].path != "A.EXE") {
    ++first_write;
  }
  const Files cut = Replayed(start, events, first_write);  // the record, and A.EXE as it was
  ASSERT_EQ(cut.count(kRecordName), 1u);
  const RunResult next = RunOn(cut);
  EXPECT_EQ(next.status, clean.status);
  EXPECT_EQ(next.files.at("A.EXE"), clean.files.at("A.EXE"));
}

TEST(CutRunOfTwoFilesTest, AFileThatTookTheNameOfACutOneIsNotTheOneTheRunSettles) {
  // The cut file is moved aside, an original put under its name, and the patch completed
  // there: the record still names the cut file, which the run never saw.
  const Files start = {{"FIX.PAT", testing::Patch{"XA"}
                                       .Line("PA")
                                       .Block("S2:4:217:", {"M4:1:50,51,52,53", "D87,88,89,90"})
                                       .Line("END")
                                       .Text()},
                       {"A.EXE", "0123456789abcdef"}};
  std::vector<Event> events;
  RunOn(start, &events);
  std::size_t write = 0;
  while (events[write].kind != Event::Kind::kWrite || events[write].path != "A.EXE") ++write;
  const Files cut = Replayed(start, events, write, 2);
  MemorySystem memory;
  memory.PutFile("FIX.PAT", cut.at("FIX.PAT"));
  memory.PutFile("A.EXE", cut.at("A.EXE"));
  memory.PutFile(kRecordName, cut.at(kRecordName));
  memory.RenameFile("A.EXE", "A.SAV");
  memory.PutFile("A.EXE", "0123456789abcdef");
  PatchSession session;
  session.Options.AnswerYes = true;
  EXPECT_EQ(RunMendex(memory, "FIX.PAT", session), 0);
  ASSERT_TRUE(memory.Contents(kRecordName).has_value());
  memory.DeleteFile("A.EXE", memory.StatusOf("A.EXE").identity);
  memory.RenameFile("A.SAV", "A.EXE");
  PatchSession again;
  again.Options.AnswerYes = true;
  EXPECT_EQ(RunMendex(memory, "FIX.PAT", again), 0);
  EXPECT_EQ(*memory.Contents("A.EXE"), "01WXYZ6789abcdef");
}

TEST(CutRunOfTwoFilesTest, AChainOfCutRunsAddsNoFileToTheRecordTwice) {
  const Files start = {{"FIX.PAT", testing::Patch{"XA"}
                                       .Line("PA")
                                       .Block("S2:4:217:", {"M4:1:50,51,52,53", "D87,88,89,90"})
                                       .Line("END")
                                       .Text()},
                       {"A.EXE", "0123456789abcdef" + testing::SampleBytes(30000, 4)}};
  Files state = start;
  std::size_t first_size = 0;
  for (int cut = 0; cut < 20; ++cut) {
    std::vector<Event> events;
    const RunResult run = RunOn(state, &events);
    std::size_t write = 0;
    while (write < events.size() &&
           (events[write].kind != Event::Kind::kWrite || events[write].path != "A.EXE")) {
      ++write;
    }
    ASSERT_LT(write, events.size()) << "run " << cut << " ended with " << run.status;
    state = Replayed(state, events, write);  // killed as it was about to write
    if (cut == 0) first_size = state.at(kRecordName).size();
  }
  EXPECT_LT(state.at(kRecordName).size(), first_size + 20 * 200);
  EXPECT_EQ(RunOn(state).status, 0);
}

TEST(CutRunOfTwoFilesTest,
     ARunThatFindsEverythingInPlaceLeavesTheRecordWhileAnotherHoldsTheFolder) {
  const Files start = {{"FIX.PAT", testing::Patch{"XA"}
                                       .Line("PA")
                                       .Block("S2:4:217:", {"M4:1:50,51,52,53", "D87,88,89,90"})
                                       .Line("END")
                                       .Text()},
                       {"A.EXE", "0123456789abcdef"}};
  std::vector<Event> events;
  RunOn(start, &events);
  std::size_t close = 0;  // the run's writes are done, its record still there
  while (events[close].kind != Event::Kind::kSync || events[close].path != "A.EXE") ++close;
  const Files cut = Replayed(start, events, close);
  MemorySystem memory;
  for (const char* name : {"FIX.PAT", "A.EXE", kRecordName}) memory.PutFile(name, cut.at(name));
  memory.folder_held_elsewhere = true;  // the interrupted run, say, still at work
  PatchSession session;
  session.Options.AnswerYes = true;
  EXPECT_EQ(RunMendex(memory, "FIX.PAT", session), 0);
  EXPECT_EQ(memory.Contents(kRecordName), cut.at(kRecordName));
  EXPECT_NE(memory.errors.find("another mendex run is at work in this folder: the record is left"),
            std::string::npos)
      << memory.errors;
}

// Runs mendex with `arguments` (FIX.PAT last) on `files`, in a folder made as RunOn makes it.
RunResult RunWith(const std::vector<std::string>& arguments, const Files& files) {
  MemorySystem memory;
  MakeFolder(memory, files);
  RunResult result;
  result.status = RunMendexCommand(memory, arguments);
  for (const std::string& name : memory.ListDirectory(".")) {
    if (const std::optional<std::string> bytes = memory.Contents(name)) result.files[name] = *bytes;
  }
  return result;
}

TEST(CutRunOfTwoFilesTest, BackupStopsBeforeTheRunsFirstWriteWhereACopyWouldBeHalfWritten) {
  const std::string patch = testing::Patch{"XA,B", "PA"}
                                .Block("S2:4:217:", {"M4:1:50,51,52,53", "D87,88,89,90"})
                                .Line("PB")
                                .Block("S2:4:217:", {"M4:1:50,51,52,53", "D87,88,89,90"})
                                .Line("END")
                                .Text();
  const std::string original = "0123456789abcdef";
  // A run without A.EXE, cut in B.EXE's block; then A.EXE is back.
  Files start = {{"FIX.PAT", patch}, {"B.EXE", original}};
  std::vector<Event> events;
  RunOn(start, &events);
  std::size_t into_b = 0;
  while (events[into_b].kind != Event::Kind::kWrite || events[into_b].path != "B.EXE") ++into_b;
  Files cut = Replayed(start, events, into_b, 2);
  cut["A.EXE"] = original;
  const RunResult stopped = RunWith({"-y", "-b", "FIX.PAT"}, cut);
  EXPECT_EQ(stopped.status, 2);
  EXPECT_EQ(stopped.files.at("A.EXE"), original);  // nothing written, not even A.EXE's block
  EXPECT_EQ(stopped.files.count("A.EXE.orig") + stopped.files.count("B.EXE.orig"), 0u);
  // A file that the cut run named but never wrote is as it was: its copy is the original.
  start = {{"FIX.PAT", patch}, {"A.EXE", original}, {"B.EXE", original}};
  RunOn(start, &events);
  std::size_t into_a = 0;
  while (events[into_a].kind != Event::Kind::kWrite || events[into_a].path != "A.EXE") ++into_a;
  const RunResult copied = RunWith({"-y", "-b", "FIX.PAT"}, Replayed(start, events, into_a));
  EXPECT_EQ(copied.status, 0);
  EXPECT_EQ(copied.files.at("A.EXE.orig"), original);
  EXPECT_EQ(copied.files.at("A.EXE"), "01WXYZ6789abcdef");
}

}  // namespace
}  // namespace mendex
