// Writes the inputs of the benchmark, the same ones for the same seed: large target files,
// patch files with their checksums worked out, and the hex dumps that xxd -r writes in place.
//
//   bench_inputs random FILE SIZE SEED
//   bench_inputs signature PATCH PATTERN TARGET SEED      a 16-byte signature the target lacks
//   bench_inputs blocks PATCH DUMP TARGET COUNT SEED [UNDO UNDO_DUMP]
//                                                         COUNT blocks of 8 bytes at random
//                                                         offsets, in no order; UNDO and its
//                                                         dump put the old bytes back
//   bench_inputs long PATCH TARGET LINES SEED             comments, ignored lines and blocks
//   bench_inputs region PATCH DUMP TARGET OFFSET LENGTH SEED  one changed region, in blocks
//   bench_inputs pair ORIGINAL FIXED SIZE KIND SEED       KIND: alternate (every other byte
//                                                         differs), sparse (100 changes),
//                                                         unrelated, common (unrelated but for
//                                                         one 64-byte run they share),
//                                                         scattered (2,000,000 bytes differ, in
//                                                         runs of 10 at random offsets)
//   bench_inputs selections PATCH COUNT NAMES             an X line, then COUNT P lines of
//                                                         NAMES (A.EXE or A.EXE,A.EXE)
//   bench_inputs badblocks PATCH COUNT                    blocks whose checksum is wrong
//   bench_inputs emptylines PATCH SIZE                    SIZE bytes of empty CRLF lines
//   bench_inputs slowsignature PATCH                      a signature of zeros around one 1
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/checksum.h"
#include "script/patch_writer.h"
#include "session/patch_session.h"

namespace {

using Random = std::mt19937_64;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The checksum an S line declares for a block of these lines, as mendex computes it.
int Checksum(const std::vector<std::string>& lines) {
  mendex::Block block;
  for (const std::string& line : lines) mendex::AddToChecksum(block, line);
  return mendex::BlockChecksum(block);
}

std::string ByteList(const std::string& bytes) {
  std::string list;
  for (const char c : bytes) {
    if (!list.empty()) list += ',';
    list += std::to_string(static_cast<unsigned char>(c));
  }
  return list;
}

// An S, M and D line that turn `old_bytes` at `offset` into `new_bytes`.
std::string Block(std::int64_t offset, const std::string& old_bytes, const std::string& new_bytes) {
  const std::string head =
      "S" + std::to_string(offset) + ":" + std::to_string(new_bytes.size()) + ":217:";
  const std::string m = "M" + std::to_string(old_bytes.size()) + ":1:" + ByteList(old_bytes);
  const std::string d = "D" + ByteList(new_bytes);
  return head + std::to_string(Checksum({head, m, d})) + "\r\n" + m + "\r\n" + d + "\r\n";
}

void WriteRandom(const std::string& path, std::int64_t size, std::uint64_t seed) {
  Random random(seed);
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> chunk(1 << 16);
  for (std::int64_t left = size; left > 0;) {
    for (std::uint64_t& word : chunk) word = random();
    const auto n = std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk.size() * 8));
    out.write(reinterpret_cast<const char*>(chunk.data()), n);
    left -= n;
  }
}

void WriteSignature(const std::string& patch, const std::string& pattern, const std::string& target,
                    std::uint64_t seed) {
  Random random(seed);
  std::string signature;
  while (signature.size() < 16) {
    const auto c = static_cast<char>(random() % 256);
    if (c != '\0' && c != '\n') signature += c;  // grep reads its pattern as a line
  }
  std::ofstream(pattern, std::ios::binary) << signature;
  std::ofstream(patch, std::ios::binary)
      << "F16:" << ByteList(signature) << "\r\nX" << target << "\r\nEND\r\n";
}

// The line of xxd's dump that puts the 8 `bytes` at `offset`.
std::string DumpLine(std::int64_t offset, const std::string& bytes) {
  char line[64];
  int n = std::snprintf(line, sizeof line, "%08llx:", static_cast<unsigned long long>(offset));
  for (int j = 0; j < 8; ++j) {
    n +=
        std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), j % 2 ? "%02x" : " %02x",
                      static_cast<unsigned char>(bytes[static_cast<std::size_t>(j)]));
  }
  return line;
}

// Also, where `undo` and `undo_dump` are named, the patch and the dump that put the old bytes
// back, block for block in the same order.
void WriteBlocks(const std::string& patch, const std::string& dump, const std::string& target,
                 int count, std::uint64_t seed, const std::string& undo = {},
                 const std::string& undo_dump = {}) {
  const std::string bytes = ReadFile(target);
  Random random(seed);
  // Distinct 8-byte slots, in random order.
  std::vector<std::int64_t> slots(bytes.size() / 8);
  for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = static_cast<std::int64_t>(i) * 8;
  for (int i = 0; i < count; ++i) {
    std::swap(slots[static_cast<std::size_t>(i)],
              slots[static_cast<std::size_t>(i) +
                    random() % (slots.size() - static_cast<std::size_t>(i))]);
  }
  std::ofstream out(patch, std::ios::binary);
  std::ofstream hex(dump, std::ios::binary);
  std::ofstream back;
  std::ofstream back_hex;
  if (!undo.empty()) {
    back.open(undo, std::ios::binary);
    back_hex.open(undo_dump, std::ios::binary);
    back << "XTARGET.EXE\r\nPTARGET.EXE\r\n";
  }
  out << "XTARGET.EXE\r\nPTARGET.EXE\r\n";
  for (int i = 0; i < count; ++i) {
    const std::int64_t offset = slots[static_cast<std::size_t>(i)];
    const std::string old_bytes = bytes.substr(static_cast<std::size_t>(offset), 8);
    std::string new_bytes = old_bytes;
    for (char& c : new_bytes) c = static_cast<char>(random() % 256);
    new_bytes[0] = static_cast<char>(~old_bytes[0]);  // never already present
    out << Block(offset, old_bytes, new_bytes);
    hex << DumpLine(offset, new_bytes) << "\n";
    if (!undo.empty()) {
      back << Block(offset, new_bytes, old_bytes);
      back_hex << DumpLine(offset, old_bytes) << "\n";
    }
  }
  out << "END\r\n";
  if (!undo.empty()) back << "END\r\n";
}

void WriteLong(const std::string& patch, const std::string& target, long lines,
               std::uint64_t seed) {
  const std::string bytes = ReadFile(target);
  Random random(seed);
  std::ofstream out(patch, std::ios::binary);
  out << "XTARGET.EXE\r\nPTARGET.EXE\r\n";
  std::int64_t next_offset = 0;  // blocks in file order, each on bytes of its own
  for (long written = 2; written < lines - 1;) {
    switch (random() % 4) {
      case 0:
        out << "'Comment line " << written << ": the correction goes on as before.\r\n";
        written += 1;
        break;
      case 1:
        out << "-- an ignored line " << written << "\r\n";
        written += 1;
        break;
      default: {
        if (next_offset + 8 > static_cast<std::int64_t>(bytes.size())) next_offset = 0;
        const std::string old_bytes = bytes.substr(static_cast<std::size_t>(next_offset), 8);
        std::string new_bytes = old_bytes;
        new_bytes[0] = static_cast<char>(~new_bytes[0]);
        out << Block(next_offset, old_bytes, new_bytes);
        next_offset += 8;
        written += 3;
      }
    }
  }
  out << "END\r\n";
}

}  // namespace

// One region of LENGTH bytes from OFFSET, all changed, in blocks of at most 32767 bytes.
void WriteRegion(const std::string& patch, const std::string& dump, const std::string& target,
                 std::int64_t offset, std::int64_t length, std::uint64_t seed) {
  const std::string bytes = ReadFile(target);
  Random random(seed);
  std::ofstream out(patch, std::ios::binary);
  std::ofstream hex(dump, std::ios::binary);
  // Lines as wide as the format allows, as the files of the benchmarks always had them.
  mendex::PatchWriter writer([&](std::string_view text) { out << text; },
                             mendex::PatchWriter::kWidestWidth);
  writer.TargetList({"TARGET.EXE"});
  writer.Selection("TARGET.EXE");
  std::string fixed =
      bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  for (char& c : fixed) c = static_cast<char>(~c);
  for (std::int64_t at = 0; at < length; at += 32767) {
    const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(32767, length - at));
    writer.Block(static_cast<std::int32_t>(offset + at),
                 std::string_view(bytes).substr(static_cast<std::size_t>(offset + at), piece),
                 std::string_view(fixed).substr(static_cast<std::size_t>(at), piece));
  }
  writer.End();
  char line[16];
  for (std::int64_t at = 0; at < length; at += 16) {
    std::snprintf(line, sizeof line, "%08llx:", static_cast<unsigned long long>(offset + at));
    hex << line;
    for (std::int64_t j = at; j < std::min(at + 16, length); ++j) {
      std::snprintf(line, sizeof line, (j - at) % 2 ? "%02x" : " %02x",
                    static_cast<unsigned char>(fixed[static_cast<std::size_t>(j)]));
      hex << line;
    }
    hex << "\n";
  }
  (void)random;
}

void WritePair(const std::string& original_path, const std::string& fixed_path, std::int64_t size,
               const std::string& kind, std::uint64_t seed) {
  WriteRandom(original_path, size, seed);
  std::string fixed = ReadFile(original_path);
  Random random(seed + 1);
  if (kind == "alternate") {
    for (std::size_t i = 0; i < fixed.size(); i += 2) fixed[i] = static_cast<char>(~fixed[i]);
  } else if (kind == "scattered") {
    for (int i = 0; i < 200000; ++i) {
      const std::size_t at = random() % (fixed.size() - 10);
      for (std::size_t j = at; j < at + 10; ++j) fixed[j] = static_cast<char>(~fixed[j]);
    }
  } else if (kind == "sparse") {
    for (int i = 0; i < 100; ++i) {
      const std::size_t at = random() % fixed.size();
      fixed[at] = static_cast<char>(~fixed[at]);
    }
  } else {  // unrelated, or common: another file of random bytes
    WriteRandom(fixed_path, size, seed + 2);
    fixed = ReadFile(fixed_path);
    if (kind == "common") {
      const std::string original = ReadFile(original_path);
      fixed.replace(fixed.size() / 3, 64, original.substr(original.size() / 2, 64));
    }
  }
  std::ofstream(fixed_path, std::ios::binary) << fixed;
}

void WriteSelections(const std::string& patch, long count, const std::string& names) {
  std::ofstream out(patch, std::ios::binary);
  out << "XA.EXE\r\n";
  for (long i = 0; i < count; ++i) out << "P" << names << "\r\n";
  out << "END\r\n";
}

void WriteBadBlocks(const std::string& patch, long count) {
  std::ofstream out(patch, std::ios::binary);
  out << "XA.EXE\r\nPA.EXE\r\n";
  for (long i = 0; i < count; ++i) out << "S" << i * 8 << ":1:217:-2\r\nD1\r\n";
  out << "END\r\n";
}

void WriteEmptyLines(const std::string& patch, std::int64_t size) {
  std::ofstream out(patch, std::ios::binary);
  const std::string lines(1 << 20, '\0');
  std::string crlf;
  for (std::size_t i = 0; i < lines.size(); i += 2) crlf += "\r\n";
  for (std::int64_t left = size; left > 0; left -= static_cast<std::int64_t>(crlf.size())) {
    out.write(crlf.data(), static_cast<std::streamsize>(std::min<std::int64_t>(
                               left, static_cast<std::int64_t>(crlf.size()))));
  }
}

void WriteSlowSignature(const std::string& patch) {
  std::string list;
  for (int i = 0; i < 67; ++i) list += std::string(i ? "," : "") + (i == 33 ? "1" : "0");
  std::ofstream(patch, std::ios::binary) << "F67:" << list << "\r\nXTARGET.EXE\r\nEND\r\n";
}

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "random") {
    WriteRandom(args[1], std::atoll(args[2].c_str()), std::strtoull(args[3].c_str(), nullptr, 10));
  } else if (args.size() == 5 && args[0] == "signature") {
    WriteSignature(args[1], args[2], args[3], std::strtoull(args[4].c_str(), nullptr, 10));
  } else if ((args.size() == 6 || args.size() == 8) && args[0] == "blocks") {
    WriteBlocks(args[1], args[2], args[3], std::atoi(args[4].c_str()),
                std::strtoull(args[5].c_str(), nullptr, 10), args.size() == 8 ? args[6] : "",
                args.size() == 8 ? args[7] : "");
  } else if (args.size() == 5 && args[0] == "long") {
    WriteLong(args[1], args[2], std::atol(args[3].c_str()),
              std::strtoull(args[4].c_str(), nullptr, 10));
  } else if (args.size() == 7 && args[0] == "region") {
    WriteRegion(args[1], args[2], args[3], std::atoll(args[4].c_str()), std::atoll(args[5].c_str()),
                std::strtoull(args[6].c_str(), nullptr, 10));
  } else if (args.size() == 6 && args[0] == "pair") {
    WritePair(args[1], args[2], std::atoll(args[3].c_str()), args[4],
              std::strtoull(args[5].c_str(), nullptr, 10));
  } else if (args.size() == 4 && args[0] == "selections") {
    WriteSelections(args[1], std::atol(args[2].c_str()), args[3]);
  } else if (args.size() == 3 && args[0] == "badblocks") {
    WriteBadBlocks(args[1], std::atol(args[2].c_str()));
  } else if (args.size() == 3 && args[0] == "emptylines") {
    WriteEmptyLines(args[1], std::atoll(args[2].c_str()));
  } else if (args.size() == 2 && args[0] == "slowsignature") {
    WriteSlowSignature(args[1]);
  } else {
    std::cerr << "usage: see the head of bench/bench_inputs.cc\n";
    return 2;
  }
  return 0;
}
