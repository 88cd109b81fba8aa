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

inline GeneratedSession GenerateSession(unsigned seed) {
  std::mt19937 random(seed);
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

  GeneratedSession session;
  // A.EXE and B.EXE, often the same build, each sometimes missing; C.EXE never there.
  const std::string a = SampleBytes(64 + random() % 600, seed);
  const std::string b = chance(50) ? a : SampleBytes(64 + random() % 600, seed + 7);
  if (chance(90)) session.files.push_back({"A.EXE", a});
  if (chance(80)) session.files.push_back({"B.EXE", b});

  std::vector<std::string> head{"'generated session " + std::to_string(seed)};
  if (chance(5)) head.push_back("V1.2");
  if (chance(95)) head.push_back("V1.1");
  if (chance(30)) head.push_back("C3.00A");
  if (chance(40)) {
    // Ten bytes of A.EXE, or now and then bytes that no file holds.
    const std::size_t at = random() % (a.size() - 10);
    std::string list;
    for (std::size_t i = 0; i < 10; ++i) {
      const int byte = chance(10) && i == 5 ? (static_cast<unsigned char>(a[at + i]) ^ 1)
                                            : static_cast<unsigned char>(a[at + i]);
      list += (i ? "," : "") + std::to_string(byte);
    }
    head.push_back("F10:" + list);
  }
  const char* lists[] = {"XA", "XA,B", "XA,B,C", "XB", "XC"};
  head.push_back(lists[pick(5)]);
  Patch patch;
  for (const std::string& line : head) patch.Line(line);

  // The files a selection names, and their bytes.
  const char* selections[] = {"PA", "PB", "PA,B", "PC", "PA,A"};
  std::string selection;
  auto bytes_of = [&](char name) { return name == 'A' ? a : name == 'B' ? b : std::string(); };
  const int blocks = 1 + pick(6);
  for (int block = 0; block < blocks; ++block) {
    if (block == 0 || chance(25)) {
      selection = selections[pick(5)];
      patch.Line(selection);
    }
    const bool two = selection.size() == 4;
    const std::string first = bytes_of(selection[1]);
    const std::string second = two ? bytes_of(selection[3]) : std::string();
    const int count = 1 + pick(8);
    auto offset_in = [&](const std::string& bytes) -> long {
      if (bytes.empty() || chance(8)) return static_cast<long>(500 + random() % 400);  // far
      return static_cast<long>(random() % (bytes.size() - static_cast<std::size_t>(count)));
    };
    const long first_offset = offset_in(first);
    const long second_offset = two ? (chance(70) ? first_offset : offset_in(second)) : 0;
    const std::string& model = first.empty() ? second : first;
    const long model_offset = first.empty() ? second_offset : first_offset;
    // The old bytes as the first file holds them, now and then those of another build; the
    // new ones made up, now and then already there, now and then AnyByte.
    std::string old_list, new_list;
    const bool present = chance(15);
    for (int i = 0; i < count; ++i) {
      const std::size_t at = static_cast<std::size_t>(model_offset + i);
      int old_byte = at < model.size() ? static_cast<unsigned char>(model[at]) : 0;
      if (chance(6)) old_byte ^= 0x20;
      int new_byte = present ? old_byte : static_cast<int>(random() % 256);
      if (chance(8)) new_byte = 256;
      old_list += (i ? "," : "") + std::to_string(old_byte);
      new_list += (i ? "," : "") + std::to_string(new_byte);
    }
    const std::string offsets =
        std::to_string(first_offset) + (two ? "," + std::to_string(second_offset) : "");
    const std::string code = chance(80) ? "217" : "0";
    const bool checks_only = chance(6);  // old bytes, and no new ones
    std::vector<std::string> lines;
    if (checks_only || chance(80)) {
      lines.push_back("M" + std::to_string(count) + ":" + (chance(90) ? "1" : "0") + ":" +
                      old_list);
    }
    if (!checks_only && chance(97)) lines.push_back("D" + new_list);
    const std::string head_line =
        "S" + offsets + ":" + std::to_string(checks_only ? 0 : count) + ":" + code + ":";
    if (chance(90)) {
      patch.Block(head_line, lines);
    } else {
      patch.Line(head_line + "-2");  // a checksum that is wrong
      for (const std::string& line : lines) patch.Line(line);
    }
  }
  if (chance(90)) patch.Line("END");
  session.patch = chance(3) ? "\x1a" + patch.Text() : patch.Text();
  return session;
}

}  // namespace mendex::testing
