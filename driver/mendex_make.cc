#include "driver/mendex_make.h"

#include <limits>
#include <optional>
#include <string_view>

#include "driver/patch_check.h"
#include "engine/differing_regions.h"
#include "engine/signature_choice.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "platform/file_table.h"
#include "platform/terminal_text.h"
#include "script/patch_writer.h"
#include "session/patch_session.h"

namespace mendex {
namespace {

// Equal bytes up to this many between two changes go into one block: fewer lines than two.
constexpr std::size_t kMergeGap = 4;
// The most bytes of a block: its count is a 16-bit number.
constexpr std::size_t kMaxBlockBytes = 32767;

constexpr std::string_view kUsage =
    "Usage: mendex-make [OPTIONS] ORIGINAL FIXED [ORIGINAL FIXED ...]\n"
    "       mendex-make --check PATCHFILE\n"
    "\n"
    "Writes to standard output a patch file that mendex applies to turn each ORIGINAL, present\n"
    "in the current directory under its own name, into its FIXED contents in place. Given the\n"
    "files the other way round, it makes the patch that takes them back.\n"
    "\n"
    "  --comment TEXT    the patch file's first line, a comment\n"
    "  --versions TEXT   a C line: the compiler versions the patch is meant for\n"
    "  --no-signature    no F lines (every block still checks its old bytes)\n"
    "  --check PATCHFILE report every problem of a patch file as FILE:LINE: message, and\n"
    "                    what mendex would do to the target files in this directory\n"
    "  --help, --version\n"
    "\n"
    "The manual, man mendex-make, tells more.\n";

// Thrown when mendex-make refuses: the message goes to standard error, and nothing to the
// standard output.
struct Refusal {
  std::string message;
};

[[noreturn]] void Refuse(const std::string& message) { throw Refusal{message}; }

struct Pair {
  std::string original_path;
  std::string fixed_path;
  std::string name;  // the target's name in the patch file
  std::string original;
  std::string fixed;
};

std::string ReadWholeFile(System& system, const std::string& path) {
  try {
    const int handle = system.OpenFile(path, System::Access::kRead, System::Scope::kAnyPath).handle;
    const std::int64_t size = system.FileSize(handle);
    if (size > std::numeric_limits<std::int32_t>::max()) {
      system.CloseFile(handle, false);
      Refuse(path + " is larger than 2 GiB: mendex cannot patch it");
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    bytes.resize(system.ReadAt(handle, 0, bytes.data(), bytes.size()));
    system.CloseFile(handle, false);
    return bytes;
  } catch (const PlatformFailure& failure) {
    const char* reason = failure.number == kFileNotFound   ? "no such file"
                         : failure.number == kPathNotFound ? "no such directory"
                         : failure.number == kAccessDenied ? "access denied, or not a regular file"
                         : failure.number == kMediaError   ? "input/output error"
                                                           : "the system refuses";
    Refuse("cannot read " + path + ": " + reason);
  }
}

// The name under which mendex finds the file of `path`: its last component, upper-cased.
std::string TargetName(const std::string& path) {
  const std::string name = UpperCased(path.substr(path.find_last_of('/') + 1));
  if (name.find('.') == std::string::npos || name == "." || name == "..") {
    Refuse("the name of " + path + " has no extension: mendex would look for it with .EXE added");
  }
  if (name.find_first_of(std::string(",\r\n\x1a\0", 5)) != std::string::npos) {
    Refuse("the name of " + path + " holds a character that cannot stand in a patch file");
  }
  return name;
}

// A text that goes on a line of its own after one character: a comment or the versions.
void RequireOneLine(const std::string& option, const std::string& text) {
  if (text.find_first_of("\r\n\x1a") != std::string::npos ||
      text.size() > FileTable::kMaxTextLine - 1) {
    Refuse(option + " takes one line of at most 254 characters");
  }
}

std::string MakePatch(System& system, const std::vector<std::string>& arguments) {
  std::optional<std::string> comment;
  std::optional<std::string> versions;
  bool with_signature = true;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--comment" || argument == "--versions") {
      if (i + 1 == arguments.size()) Refuse(argument + " needs a text after it");
      RequireOneLine(argument, arguments[i + 1]);
      (argument == "--comment" ? comment : versions) = arguments[++i];
    } else if (argument == "--no-signature") {
      with_signature = false;
    } else if (argument.rfind("--", 0) == 0) {
      Refuse("unknown option " + argument + " (mendex-make --help tells the options)");
    } else {
      paths.push_back(argument);
    }
  }
  if (paths.empty() || paths.size() % 2 != 0) {
    Refuse("give the files in pairs: ORIGINAL FIXED [ORIGINAL FIXED ...]");
  }

  std::vector<Pair> pairs;
  for (std::size_t i = 0; i < paths.size(); i += 2) {
    Pair pair{paths[i], paths[i + 1], TargetName(paths[i]), ReadWholeFile(system, paths[i]),
              ReadWholeFile(system, paths[i + 1])};
    for (const Pair& earlier : pairs) {
      if (earlier.name == pair.name) {
        Refuse(earlier.original_path + " and " + pair.original_path + " have one name, " +
               pair.name + ": mendex finds the files it patches by name, in one directory");
      }
    }
    if (pair.original.size() != pair.fixed.size()) {
      Refuse(pair.original_path + " and " + pair.fixed_path + " differ in length (" +
             std::to_string(pair.original.size()) + " and " + std::to_string(pair.fixed.size()) +
             " bytes): a patch changes bytes in place and cannot grow or shrink a file");
    }
    if (pair.original == pair.fixed) {
      Refuse(pair.original_path + " and " + pair.fixed_path +
             " are the same: there is nothing to patch");
    }
    pairs.push_back(std::move(pair));
  }

  std::vector<std::string> names;
  std::size_t target_line = 1;
  for (const Pair& pair : pairs) {
    names.push_back(pair.name);
    target_line += pair.name.size() + (names.size() > 1 ? 1 : 0);
  }
  if (target_line > FileTable::kMaxTextLine) {
    Refuse("the names of the files do not fit the 255 characters of the patch file's X line");
  }

  std::optional<std::string> signature;
  if (with_signature) {
    std::vector<std::string_view> files;
    for (const Pair& pair : pairs) files.push_back(pair.original);
    for (const Pair& pair : pairs) files.push_back(pair.fixed);
    signature = ChooseSignature(files);
    if (!signature) {
      Refuse(
          "no run of 8 to 16 bytes occurs in every file, to serve as the signature; "
          "--no-signature makes a patch file without one (every block still checks its "
          "old bytes)");
    }
  }

  PatchWriter writer;
  std::string default_comment = "Patch file for";
  for (std::size_t i = 0; i < names.size(); ++i) default_comment += (i ? ", " : " ") + names[i];
  default_comment += ", made by mendex-make";
  if (default_comment.size() > FileTable::kMaxTextLine - 1) {
    default_comment = "Patch file made by mendex-make";
  }
  writer.Comment(comment.value_or(default_comment));
  writer.Version();
  if (versions) writer.Compatibility(*versions);
  if (signature) writer.Signature(*signature);
  writer.TargetList(names);
  for (const Pair& pair : pairs) {
    writer.Selection(pair.name);
    for (const Region& region :
         DifferingRegions(pair.original, pair.fixed, kMergeGap, kMaxBlockBytes)) {
      const auto offset = static_cast<std::size_t>(region.offset);
      const auto length = static_cast<std::size_t>(region.length);
      writer.Block(static_cast<std::int32_t>(region.offset), pair.original.substr(offset, length),
                   pair.fixed.substr(offset, length));
    }
  }
  writer.End();
  return writer.text();
}

}  // namespace

int RunMendexMake(System& system, const std::vector<std::string>& arguments) {
  if (arguments.size() == 1 && arguments[0] == "--help") {
    system.WriteOutput(kUsage);
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    system.WriteOutput("mendex-make " + std::string(kProgramVersion) + "\n");
    return 0;
  }
  try {
    if (!arguments.empty() && arguments[0] == "--check") {
      if (arguments.size() != 2) Refuse("--check takes one patch file");
      return CheckPatchFile(system, arguments[1]);
    }
    system.WriteOutput(MakePatch(system, arguments));
    return 0;
  } catch (const Refusal& refusal) {
    // A refusal names the paths it was given: on a terminal they are shown safely.
    system.WriteError("mendex-make: " + ShownOn(system, Stream::kError, refusal.message) + "\n");
  } catch (const PlatformFailure& failure) {
    system.WriteError("mendex-make: failure " + std::to_string(failure.number) + "\n");
  }
  return 1;
}

}  // namespace mendex
