// Patch sessions made up from a seed: a folder of target files and a patch file for them, most
// of it sound and some of it wrong in the ways patch files go wrong (a mistyped checksum, the
// old bytes of another build, a block past the end of a file, a missing file, another mendex
// version, a missing END), for holding mendex-make --check against the real mendex.
#pragma once

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testing/patch_builder.h"
#include "testing/temp_dir.h"

namespace mendex::testing {

struct GeneratedSession {
  std::string patch;                                       // the bytes of FIX.PAT
  std::vector<std::pair<std::string, std::string>> files;  // the folder's target files
};

// Makes up one session; each step draws from the one generator, in the order written.
class SessionGenerator {
 public:
  explicit SessionGenerator(unsigned seed) : seed_(seed), random_(seed) {}

  GeneratedSession Generate() {
    GeneratedSession session;
    // A.EXE, B.EXE and D.EXE, often of one build, each sometimes missing; C.EXE never there.
    a_ = SampleBytes(64 + random_() % 600, seed_);
    b_ = Chance(50) ? a_ : SampleBytes(64 + random_() % 600, seed_ + 7);
    d_ = Chance(30) ? a_ : Chance(40) ? b_ : SampleBytes(64 + random_() % 600, seed_ + 13);
    if (Chance(90)) session.files.push_back({"A.EXE", a_});
    if (Chance(80)) session.files.push_back({"B.EXE", b_});
    if (Chance(60)) session.files.push_back({"D.EXE", d_});
    Patch patch;
    for (const std::string& line : Head()) patch.Line(line);
    // The files a selection names, and their bytes.
    const char* selections[] = {"PA", "PB", "PA,B", "PC", "PA,A", "PD", "PB,D"};
    std::string selection;
    const int blocks = 1 + Pick(6);
    for (int block = 0; block < blocks; ++block) {
      if (block == 0 || Chance(25)) {
        selection = selections[Pick(7)];
        patch.Line(selection);
      }
      AddBlock(selection, patch);
    }
    if (Chance(90)) patch.Line("END");
    session.patch = Chance(3) ? "\x1a" + patch.Text() : patch.Text();
    return session;
  }

 private:
  bool Chance(int percent) { return static_cast<int>(random_() % 100) < percent; }
  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  std::string BytesOf(char name) const {
    return name == 'A' ? a_ : name == 'B' ? b_ : name == 'D' ? d_ : std::string();
  }

  // The lines before the first block: the versions, perhaps a signature, the target list.
  std::vector<std::string> Head() {
    std::vector<std::string> head{"'generated session " + std::to_string(seed_)};
    if (Chance(5)) head.push_back("V1.2");
    if (Chance(95)) head.push_back("V1.1");
    if (Chance(30)) head.push_back("C3.00A");
    if (Chance(40)) {
      // Ten bytes of one of the files (so that with several builds only some hold them), or now
      // and then bytes that no file holds.
      const std::string& from = BytesOf("ABD"[Pick(3)]);
      const std::size_t at = random_() % (from.size() - 10);
      std::string list;
      for (std::size_t i = 0; i < 10; ++i) {
        const int byte = Chance(10) && i == 5 ? (static_cast<unsigned char>(from[at + i]) ^ 1)
                                              : static_cast<unsigned char>(from[at + i]);
        list += (i ? "," : "") + std::to_string(byte);
      }
      head.push_back("F10:" + list);
    }
    const char* lists[] = {"XA", "XA,B", "XA,B,C", "XB", "XC", "XA,B,D", "XD,A", "XB,D,C"};
    head.push_back(lists[Pick(8)]);
    return head;
  }

  // Where a block of `count` bytes goes in `bytes`: mostly inside, now and then past the end.
  long OffsetIn(const std::string& bytes, int count) {
    if (bytes.empty() || Chance(8)) return static_cast<long>(500 + random_() % 400);  // far
    return static_cast<long>(random_() % (bytes.size() - static_cast<std::size_t>(count)));
  }

  // One block for the files `selection` names.
  void AddBlock(const std::string& selection, Patch& patch) {
    const bool two = selection.size() == 4;
    const std::string first = BytesOf(selection[1]);
    const std::string second = two ? BytesOf(selection[3]) : std::string();
    const int count = 1 + Pick(8);
    const long first_offset = OffsetIn(first, count);
    const long second_offset = two ? (Chance(70) ? first_offset : OffsetIn(second, count)) : 0;
    const std::string& model = first.empty() ? second : first;
    const long model_offset = first.empty() ? second_offset : first_offset;
    const auto [old_list, new_list] = ByteLists(model, model_offset, count);
    const std::string offsets =
        std::to_string(first_offset) + (two ? "," + std::to_string(second_offset) : "");
    const std::string code = Chance(80) ? "217" : "0";
    const bool checks_only = Chance(6);  // old bytes, and no new ones
    std::vector<std::string> lines;
    if (checks_only || Chance(80)) {
      lines.push_back("M" + std::to_string(count) + ":" + (Chance(90) ? "1" : "0") + ":" +
                      old_list);
    }
    if (!checks_only && Chance(97)) lines.push_back("D" + new_list);
    const std::string head_line =
        "S" + offsets + ":" + std::to_string(checks_only ? 0 : count) + ":" + code + ":";
    if (Chance(90)) {
      patch.Block(head_line, lines);
    } else {
      patch.Line(head_line + "-2");  // a checksum that is wrong
      for (const std::string& line : lines) patch.Line(line);
    }
  }

  // The old bytes as `model` holds them at `offset`, now and then those of another build; the
  // new ones made up, now and then already there, now and then AnyByte.
  std::pair<std::string, std::string> ByteLists(const std::string& model, long offset, int count) {
    std::string old_list, new_list;
    const bool present = Chance(15);
    for (int i = 0; i < count; ++i) {
      const std::size_t at = static_cast<std::size_t>(offset + i);
      int old_byte = at < model.size() ? static_cast<unsigned char>(model[at]) : 0;
      if (Chance(6)) old_byte ^= 0x20;
      int new_byte = present ? old_byte : static_cast<int>(random_() % 256);
      if (Chance(8)) new_byte = 256;
      old_list += (i ? "," : "") + std::to_string(old_byte);
      new_list += (i ? "," : "") + std::to_string(new_byte);
    }
    return {old_list, new_list};
  }

  unsigned seed_;
  std::mt19937 random_;
  std::string a_;
  std::string b_;
  std::string d_;
};

inline GeneratedSession GenerateSession(unsigned seed) { return SessionGenerator(seed).Generate(); }

}  // namespace mendex::testing
