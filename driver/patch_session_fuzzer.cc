// A coverage-guided fuzz target: whole patch sessions run in-process over a MemorySystem. The
// input gives the patch file, the typed answers, and a write that fails; after each run the
// invariants that users rely on are checked, and a broken one aborts the run.
//
// Input: byte 0 holds flags (bit 0: correct the checksums of the S lines, so that more blocks
// get as far as the files; bit 1: B.EXE is present too; bit 2: answer N rather than Y; bit 3:
// standard input and output are a terminal), byte 1 the number of the file write that fails
// (0: none), byte 2 picks its errno; the rest is the patch file.
//
// Built with -DMENDEX_FUZZ=ON (clang) it is a libFuzzer target; otherwise a main of its own
// runs the inputs in the files and folders it is given, and a bounded number of mutations of
// them (-runs=N), so that the test suite keeps it alive.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver/mendex.h"
#include "engine/checksum.h"
#include "io/memory_system.h"
#include "platform/code_page.h"
#include "session/patch_session.h"
#include "session/run_record.h"
#include "testing/fault_system.h"
#include "testing/patch_builder.h"

namespace mendex {
namespace {

const std::string kPatchName = "FIX.PAT";
const std::string kTargetBytes = "0123456789abcdefghijklmnopqrstuvwxyz";
const std::vector<std::string> kTargets = {"A.EXE", "B.EXE"};

[[noreturn]] void Broken(const std::string& invariant) {
  std::fprintf(stderr, "invariant broken: %s\n", invariant.c_str());
  std::abort();
}

void Require(bool holds, const std::string& invariant) {
  if (!holds) Broken(invariant);
}

// The patch text with every S line's checksum field replaced by the checksum of its block: the
// S line up to its third ":" and the lines up to the next line that closes the block.
std::string WithCorrectChecksums(const std::string& text) {
  std::vector<std::string> lines;
  std::vector<std::string> ends;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::size_t after = end;
    while (after < text.size() && (text[after] == '\r' || text[after] == '\n')) ++after;
    lines.push_back(text.substr(start, end - start));
    ends.push_back(text.substr(end, after - end));
    start = after;
  }
  auto closes_block = [](const std::string& line) {
    const std::string upper = UpperCased(line);
    return upper == "END" ||
           (!upper.empty() && std::string("'VCPS").find(upper[0]) != std::string::npos);
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string upper = UpperCased(lines[i]);
    if (upper.empty() || upper[0] != 'S') continue;
    std::size_t colon = 0;
    int colons = 0;
    while (colons < 3 && (colon = lines[i].find(':', colon)) != std::string::npos) {
      ++colon;
      ++colons;
    }
    if (colons < 3) continue;
    const std::string head = lines[i].substr(0, colon);
    std::vector<std::string> block{head};
    for (std::size_t j = i + 1; j < lines.size() && !closes_block(lines[j]); ++j) {
      block.push_back(lines[j]);
    }
    lines[i] = head + std::to_string(testing::BlockChecksumOf(block));
  }
  std::string fixed;
  for (std::size_t i = 0; i < lines.size(); ++i) fixed += lines[i] + ends[i];
  return fixed;
}

// The path of a FaultSystem log entry: "[failed ]OP PATH[ OFFSET COUNT]"; nothing for one of no
// file ("hold", "release", "sync folder").
std::string PathOf(std::string entry) {
  if (entry.rfind("failed ", 0) == 0) entry.erase(0, 7);
  if (entry == "sync folder" || entry.find(' ') == std::string::npos) return {};
  const std::string op = entry.substr(0, entry.find(' '));
  std::string path = entry.substr(op.size() + 1);
  if (op == "read" || op == "write") {
    for (int word = 0; word < 2; ++word) path.erase(path.rfind(' '));
  }
  return path;
}

// Watches the writes of one run: the writes made while one block is pending are that block's,
// with its write-backs. (Blocks are told apart by their S line, not by what the log holds
// between writes: the next block's reads may come from a window and log nothing.)
class BlockWatch {
 public:
  BlockWatch(MemorySystem& memory, const PatchSession& session)
      : memory_(memory), session_(session) {}

  void BeforeWrite(const std::string& path, std::int64_t offset, std::string_view bytes) {
    if (path == kRecordName) return;  // the record of the run, before a block's first write
    Require(path == "A.EXE" || path == "B.EXE", "only target files are written: " + path);
    if (!in_block_ || session_.PendingBlock.LineNumber != block_line_) {
      if (in_block_) EndBlock();
      StartBlock();
    }
    bool inside = false;
    for (const Target& target : targets_) {
      inside = inside || (target.path == path && offset >= target.offset &&
                          offset + static_cast<std::int64_t>(bytes.size()) <=
                              target.offset + session_.PendingBlock.DataCount);
    }
    Require(inside, "a write lies inside a block's bytes");
  }

  // At the end of the run.
  void Finish() {
    if (in_block_) EndBlock();
  }

 private:
  struct Target {
    std::string path;
    std::int64_t offset;
  };

  void StartBlock() {
    in_block_ = true;
    block_line_ = session_.PendingBlock.LineNumber;
    RequireSoundBlock();
    targets_.clear();
    if (session_.FirstTargetPresent) {
      targets_.push_back({session_.FirstTargetName, session_.PendingBlock.FirstOffset});
    }
    if (session_.SelectedFileCount == 2 && session_.SecondTargetPresent) {
      targets_.push_back({session_.SecondTargetName, session_.PendingBlock.SecondOffset});
    }
    before_.clear();
    intended_.clear();
    for (const std::string& name : kTargets) before_[name] = memory_.Contents(name);
    intended_ = before_;
    for (const Target& target : targets_) {
      Require(intended_[target.path].has_value(), "a written target exists");
      // Every test of the block looks at the files as they were before its first write: a
      // target found already present there is reported and left, even when the other number
      // on the same file then writes over those bytes.
      const std::string& old = *before_[target.path];
      const bool present = HoldsTheNewBytes(old, target.offset);
      if (!present || session_.PendingBlock.AlreadyPresentCode != kReportIfPresent) {
        PutTheNewBytes(*intended_[target.path], target.offset);
      }
      if (session_.PendingBlock.MatchRequired == 1 && !present) {
        RequireTheOldBytes(old, target.offset);
      }
    }
  }

  void RequireSoundBlock() const {
    const Block& block = session_.PendingBlock;
    Require(block.Pending, "a write comes from a pending block");
    Require(block.MatchBytesParsed == block.MatchCount && block.DataBytesParsed == block.DataCount,
            "a written block has the counts it declares");
    Require(BlockChecksum(block) == block.DeclaredChecksum,
            "a written block has the checksum it declares");
  }

  // Whether `old` holds the block's new bytes at `offset` already.
  bool HoldsTheNewBytes(const std::string& old, std::int64_t offset) const {
    const Block& block = session_.PendingBlock;
    bool present = true;
    for (int i = 1; i <= block.DataCount; ++i) {
      const Int16 value = block.DataBytes.At(i);
      const auto position = static_cast<std::size_t>(offset + i - 1);
      Require(position < old.size(), "a written block lies inside its file");
      Require(value >= 0 && value <= kAnyByte, "only byte values are written");
      present =
          present && (value == kAnyByte || static_cast<unsigned char>(old[position]) == value);
    }
    return present;
  }

  void PutTheNewBytes(std::string& bytes, std::int64_t offset) const {
    const Block& block = session_.PendingBlock;
    for (int i = 1; i <= block.DataCount; ++i) {
      const Int16 value = block.DataBytes.At(i);
      if (value != kAnyByte)
        bytes[static_cast<std::size_t>(offset + i - 1)] = static_cast<char>(value);
    }
  }

  // An old byte may differ only where the file holds the block's new byte instead: a block
  // cut short by an earlier run, which is finished.
  void RequireTheOldBytes(const std::string& old, std::int64_t offset) const {
    const Block& block = session_.PendingBlock;
    for (int i = 1; i <= block.MatchCount; ++i) {
      const Int16 value = block.MatchBytes.At(i);
      const auto position = static_cast<std::size_t>(offset + i - 1);
      const Int16 new_value = i <= block.DataCount ? block.DataBytes.At(i) : kAnyByte;
      const auto byte = position < old.size()
                            ? static_cast<Int16>(static_cast<unsigned char>(old[position]))
                            : Int16{-1};
      Require(value == kAnyByte || byte == value || (new_value != kAnyByte && byte == new_value),
              "a file whose old bytes differ is not written");
    }
  }

  void EndBlock() {
    in_block_ = false;
    std::map<std::string, std::optional<std::string>> now;
    for (const std::string& name : kTargets) now[name] = memory_.Contents(name);
    Require(now == before_ || now == intended_, "a block is written whole or not at all");
  }

  MemorySystem& memory_;
  const PatchSession& session_;
  bool in_block_ = false;
  Int32 block_line_ = 0;  // the S line of the block being written
  std::vector<Target> targets_;
  std::map<std::string, std::optional<std::string>> before_;
  std::map<std::string, std::optional<std::string>> intended_;
};

// The run ended with one of its three endings, and said so last.
void RequireAnEnding(int status, const std::string& output) {
  auto ends_with = [&](const std::string& end) {
    return output.size() >= end.size() &&
           output.compare(output.size() - end.size(), end.size(), end) == 0;
  };
  switch (status) {
    case 0:
      Require(ends_with("\nPatch sequence complete.\n\n"), "a complete run says so last");
      break;
    case 1:
    case 2:
      Require(ends_with("\nProgram terminated.\n"), "an ended run says so last");
      break;
    default:
      Broken("the run ends with one of its three endings");
  }
}

// Nothing outside the folder was touched, and nothing is left in it but the files it had.
void RequireAFolderAsItWas(MemorySystem& memory, const testing::FaultSystem& faults) {
  for (const std::string& entry : faults.log) {
    const std::string name = PathOf(entry);
    Require(name.find('/') == std::string::npos && name != "." && name != "..",
            "nothing outside the directory is touched: " + entry);
  }
  // The record of the run stays only where a block may be cut short: a write that failed, and
  // so did its write-back, or a file that did not reach the disk.
  const bool writes_failed =
      faults.Count("failed write") + faults.Count("failed flush") + faults.Count("failed close") >
      0;
  for (const std::string& name : memory.ListDirectory(".")) {
    if (name == kRecordName && writes_failed) continue;
    Require(name == kPatchName || name == "A.EXE" || name == "B.EXE",
            "no file is left behind: " + name);
  }
}

// The first bytes of an input choose how the run goes: flags, the write that fails, how.
void RunOne(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return;
  const std::uint8_t flags = data[0];
  const int failing_write = data[1];
  const int error_numbers[] = {ENOSPC, EIO, EROFS, EACCES};
  const int error_number = error_numbers[data[2] % 4];
  std::string patch(reinterpret_cast<const char*>(data) + 3, size - 3);
  if ((flags & 1) != 0) patch = WithCorrectChecksums(patch);

  std::string answers;
  for (int i = 0; i < 4; ++i) answers += (flags & 4) != 0 ? "N\n" : "Y\n";
  MemorySystem memory(nullptr, answers);
  memory.input_is_terminal = memory.output_is_terminal = (flags & 8) != 0;
  memory.PutFile(kPatchName, patch);
  memory.PutFile("A.EXE", kTargetBytes);
  if ((flags & 2) != 0) memory.PutFile("B.EXE", kTargetBytes);
  const std::optional<std::string> b_before = memory.Contents("B.EXE");

  testing::FaultSystem faults(memory);
  if (failing_write != 0) {
    faults.FailAt(testing::FaultSystem::Op::kWrite, "", error_number, failing_write);
  }
  PatchSession session;
  BlockWatch watch(memory, session);
  faults.before_write = [&](const std::string& path, std::int64_t offset, std::string_view bytes) {
    watch.BeforeWrite(path, offset, bytes);
  };
  const int status = RunMendex(faults, kPatchName, session);
  watch.Finish();

  RequireAnEnding(status, memory.output);
  Require(memory.signal_holds == 0, "every signal hold is released");
  RequireAFolderAsItWas(memory, faults);
  const std::optional<std::string> a_after = memory.Contents("A.EXE");
  Require(a_after && a_after->size() == kTargetBytes.size(), "A.EXE keeps its length");
  const std::optional<std::string> b_after = memory.Contents("B.EXE");
  Require(b_after.has_value() == b_before.has_value() &&
              (!b_after || b_after->size() == kTargetBytes.size()),
          "B.EXE keeps its length");
}

}  // namespace
}  // namespace mendex

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mendex::RunOne(data, size);
  return 0;
}

#ifndef MENDEX_LIBFUZZER
namespace {

// Every input in the files and folders named; -runs=N sets `runs`.
std::vector<std::string> ReadInputs(int argc, char** argv, long& runs) {
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("-runs=", 0) == 0) {
      runs = std::strtol(argument.c_str() + 6, nullptr, 10);
      continue;
    }
    std::vector<std::filesystem::path> paths;
    if (std::filesystem::is_directory(argument)) {
      for (const auto& entry : std::filesystem::directory_iterator(argument)) {
        paths.push_back(entry.path());
      }
    } else {
      paths.emplace_back(argument);
    }
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return inputs;
}

// `input` with one to four characters of a patch file changed, put in or taken out, or a byte
// of its first three changed.
std::string Mutated(std::string input, std::mt19937& random) {
  const std::string alphabet = "0123456789,:;-.&HE SMDPXFVC'\r\n\x1a";
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int edit = 0; edit < edits && input.size() > 3; ++edit) {
    const std::size_t at = 3 + random() % (input.size() - 3);
    switch (random() % 4) {
      case 0:
        input[at] = alphabet[random() % alphabet.size()];
        break;
      case 1:
        input.insert(at, 1, alphabet[random() % alphabet.size()]);
        break;
      case 2:
        input.erase(at, 1);
        break;
      default:
        input[random() % 3] = static_cast<char>(random());
        break;
    }
  }
  return input;
}

}  // namespace

// Runs every input found in the files and folders named, then, with -runs=N, N mutations of
// them drawn from a fixed seed.
int main(int argc, char** argv) {
  long runs = 0;
  const std::vector<std::string> inputs = ReadInputs(argc, argv, runs);
  for (const std::string& input : inputs) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
  if (inputs.empty()) return runs > 0 ? 1 : 0;
  std::mt19937 random(20261222);
  for (long run = 0; run < runs; ++run) {
    const std::string input = Mutated(inputs[random() % inputs.size()], random);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
  std::printf("%zu inputs and %ld mutations ran, every invariant held\n", inputs.size(), runs);
  return 0;
}
#endif
