#include "driver/mendex_make.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "driver/command_line.h"
#include "driver/end_words.h"
#include "driver/patch_check.h"
#include "driver/patch_reverse.h"
#include "driver/signature_warning.h"
#include "driver/usage.h"
#include "engine/differing_regions.h"
#include "engine/number_reader.h"
#include "engine/signature_choice.h"
#include "io/console.h"
#include "io/file_table.h"
#include "io/terminal_text.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "platform/native_manual.h"
#include "platform/path_names.h"
#include "script/patch_writer.h"
#include "session/patch_session.h"

namespace mendex {
namespace {

// Equal bytes up to this many between two changes go into one block: fewer lines than two.
constexpr std::size_t kMergeGap = 4;
// The most bytes of a block: its count is a 16-bit number.
constexpr std::size_t kMaxBlockBytes = 32767;
// The longest signature mendex can search a large file for (its chunk length is 16-bit).
constexpr long kMaxSignature = 67;

const std::vector<OptionRule> kOptions = {
    {'h', "help", false},       {'V', "version", false},   {'c', "check", false},
    {'o', "output", true},      {0, "comment", true},      {0, "versions", true},
    {0, "no-signature", false}, {0, "signature-at", true}, {0, "width", true},
    {'r', "reverse", false},
};

constexpr std::string_view kUsage =
    "Usage: mendex-make [OPTION]... ORIGINAL FIXED [ORIGINAL FIXED]...\n"
    "       mendex-make --check PATCHFILE...\n"
    "       mendex-make --reverse [-o FILE] PATCHFILE\n"
    "\n"
    "Writes a patch file that mendex applies to turn each ORIGINAL, present in the\n"
    "current directory under its own name, into its FIXED contents in place. Given\n"
    "the files the other way round, it makes the patch that takes them back.\n"
    "\n"
    "  -o, --output=FILE         write the patch file to FILE, not to standard output\n"
    "      --comment=TEXT        the patch file's first line, a comment\n"
    "      --versions=TEXT       a C line: the compiler versions the patch is for\n"
    "      --signature-at=OFFSET[:LENGTH]\n"
    "                            the signature: LENGTH bytes (16) of the first\n"
    "                            ORIGINAL from OFFSET, which every file must hold\n"
    "      --no-signature        no F lines (every block still checks its old bytes)\n"
    "      --width=N             wrap the lists of values at N columns (72 unless\n"
    "                            given; 32 to 255)\n"
    "  -c, --check PATCHFILE...  report every problem of each patch file as\n"
    "                            FILE:LINE:, and what mendex would do to the target\n"
    "                            files here; after several, a verdict on each\n"
    "  -r, --reverse PATCHFILE   write the patch file that undoes PATCHFILE, made\n"
    "                            from its text alone\n"
    "  -h, --help                show this text\n"
    "  -V, --version             show the version\n"
    "\n"
    "Exit status: 0 when the patch file is made, or when --check finds that mendex\n"
    "would complete here (or, with no target file here, finds no error in the text);\n"
    "1 when it refuses, or --check finds anything mendex would refuse or fail on,\n"
    "or would pass over without a word (a name no X line lists, a line after END);\n"
    "2 for a command line that cannot be read.\n"
    "\n";
// Where the manual is read, on the system the program is built for.
constexpr std::string_view kManualLine =
    kManualBesideTheProgram ? "The manual, mendex-make.txt beside mendex-make.exe, tells more.\n"
                            : "The manual, man mendex-make, tells more.\n";

// Thrown when mendex-make refuses: the message goes to standard error, and nothing to the
// standard output.
struct MakeRefusal {
  std::string message;
};

[[noreturn]] void RefuseToMake(const std::string& message) { throw MakeRefusal{message}; }

// Writes `text` to standard output; a failure names it.
void WriteOut(Streams& streams, std::string_view text) {
  Naming(kStandardOutput, [&] { streams.WriteOutput(text); });
}

// What the command line asks for.
struct MakeOptions {
  std::optional<std::string> comment;
  std::optional<std::string> versions;
  std::optional<std::string> output;
  bool with_signature = true;
  std::optional<std::pair<long, long>> signature_at;  // offset and length
  std::size_t width = PatchWriter::kDefaultWidth;     // where the lists of values wrap
  std::vector<std::string> paths;                     // ORIGINAL FIXED ...
};

// A file the patch is made from, open for reading a piece at a time.
class Input {
 public:
  Input(Files& files, const std::string& path) : files_(&files) {
    try {
      const Files::OpenedFile opened =
          files.OpenFile(path, Files::Access::kRead, Files::Scope::kAnyPath);
      handle_ = opened.handle;
      identity_ = opened.identity;
      source_.size = files.FileSize(handle_);
    } catch (const PlatformFailure& failure) {
      RefuseToMake("cannot read " + path + ": " + WhyItCannotBeRead(failure.number));
    }
    if (source_.size > std::numeric_limits<std::int32_t>::max()) {
      RefuseToMake(path + " is larger than 2 GiB: mendex cannot patch it");
    }
    const int handle = handle_;
    source_.read = [&files, handle, path](std::int64_t offset, char* buffer, std::size_t count) {
      try {
        return files.ReadAt(handle, offset, buffer, count);
      } catch (const PlatformFailure&) {
        RefuseToMake("cannot read " + path + ": " + WhyItCannotBeRead(kMediaError));
      }
    };
  }
  ~Input() {
    if (handle_ < 0) return;
    try {
      files_->CloseFile(handle_, false);
    } catch (const PlatformFailure&) {
      // Only read from: nothing is lost.
    }
  }
  Input(Input&& other) noexcept
      : files_(other.files_),
        handle_(std::exchange(other.handle_, -1)),
        identity_(other.identity_),
        source_(std::move(other.source_)) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  const FileSource& source() const { return source_; }
  const FileIdentity& identity() const { return identity_; }

 private:
  Files* files_;
  int handle_ = -1;
  FileIdentity identity_;
  FileSource source_;
};

struct Pair {
  std::string original_path;
  std::string fixed_path;
  std::string name;  // the target's name in the patch file
  Input original;
  Input fixed;
  std::int64_t first_change = 0;
};

// A text that goes on a line of its own after one character: a comment or the versions.
std::string OneLine(const std::string& option, const std::string& text) {
  if (text.find_first_of("\r\n\x1a") != std::string::npos ||
      text.size() > FileTable::kMaxTextLine - 1) {
    RefuseToMake("--" + option + " takes one line of at most 254 characters");
  }
  return text;
}

std::pair<long, long> SignaturePlace(const std::string& text) {
  const std::size_t colon = text.find(':');
  const std::string offset = text.substr(0, colon);
  const std::string length = colon == std::string::npos ? "16" : text.substr(colon + 1);
  auto number = [&](const std::string& digits) {
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      RefuseToMake("--signature-at takes OFFSET or OFFSET:LENGTH, in decimal: not " + text);
    }
    return std::stol(digits);
  };
  const long at = number(offset);
  const long bytes = number(length);
  if (bytes < 1 || bytes > kMaxSignature) {
    RefuseToMake("--signature-at: a signature is 1 to " + std::to_string(kMaxSignature) +
                 " bytes long (mendex cannot search large files for a longer one)");
  }
  return {at, bytes};
}

// The width of --width: a plain decimal number from the narrowest width to the widest.
std::size_t WidthOf(const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 3 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const std::size_t width = digits ? std::stoul(text) : 0;
  if (width < PatchWriter::kNarrowestWidth || width > PatchWriter::kWidestWidth) {
    RefuseToMake("--width takes a number of columns from " +
                 std::to_string(PatchWriter::kNarrowestWidth) + " to " +
                 std::to_string(PatchWriter::kWidestWidth) + ": not " + text);
  }
  return width;
}

MakeOptions ReadOptions(const CommandLine& line, bool pairs = true) {
  MakeOptions options;
  for (const CommandLine::Option& option : line.options) {
    if (option.name == "comment") options.comment = OneLine(option.name, option.value);
    if (option.name == "versions") options.versions = OneLine(option.name, option.value);
    if (option.name == "output") options.output = option.value;
    if (option.name == "no-signature") options.with_signature = false;
    if (option.name == "signature-at") options.signature_at = SignaturePlace(option.value);
    if (option.name == "width") options.width = WidthOf(option.value);
  }
  options.paths = line.operands;
  if (pairs && (options.paths.empty() || options.paths.size() % 2 != 0)) {
    RefuseToMake("give the files in pairs: ORIGINAL FIXED [ORIGINAL FIXED ...]");
  }
  return options;
}

// The name under which mendex finds the file of `path`: its last component, as the system splits
// the path, upper-cased; never one that mendex refuses as a target.
std::string TargetName(const std::string& path) {
  std::string name = UpperCased(LastComponentOf(path));
  if (name.find('.') == std::string::npos || name == "." || name == "..") {
    // mendex adds .EXE to every name without a dot: it can patch no file of such a name.
    const std::string meant = name == "." || name == ".." ? "NAME.EXE" : name + ".EXE";
    RefuseToMake("the name of " + path +
                 " has no extension, and mendex adds .EXE to every name without one: give the "
                 "original and the fixed file under the name the target has, extension and all "
                 "(copies named " +
                 meant + ", say)");
  }
  if (name.find_first_of(std::string(",\r\n\x1a\0", 5)) != std::string::npos) {
    RefuseToMake("the name of " + path + " holds a character that cannot stand in a patch file");
  }
  if (const std::optional<std::string_view> why = WhyNoFileKeeps(name)) {
    RefuseToMake("the name of " + path + " cannot be a target's: " + std::string(*why));
  }
  return name;
}

// Opens the pairs of files and refuses those that make no patch file.
std::vector<Pair> ReadPairs(Files& files, const std::vector<std::string>& paths) {
  std::vector<Pair> pairs;
  std::size_t target_line = 1;  // the X line, as the names make it
  for (std::size_t i = 0; i < paths.size(); i += 2) {
    Pair pair{paths[i], paths[i + 1], TargetName(paths[i]), Input(files, paths[i]),
              Input(files, paths[i + 1])};
    for (const Pair& earlier : pairs) {
      if (earlier.name == pair.name) {
        RefuseToMake(earlier.original_path + " and " + pair.original_path + " have one name, " +
                     pair.name + ": mendex finds the files it patches by name, in one directory");
      }
    }
    const std::int64_t size = pair.original.source().size;
    if (size != pair.fixed.source().size) {
      RefuseToMake(pair.original_path + " and " + pair.fixed_path + " differ in length (" +
                   std::to_string(size) + " and " + std::to_string(pair.fixed.source().size) +
                   " bytes): a patch changes bytes in place and cannot grow or shrink a file");
    }
    pair.first_change = FirstDifference(pair.original.source(), pair.fixed.source());
    if (pair.first_change == size) {
      RefuseToMake(pair.original_path + " and " + pair.fixed_path +
                   " are the same: there is nothing to patch");
    }
    target_line += pair.name.size() + (pairs.empty() ? 0 : 1);
    pairs.push_back(std::move(pair));
  }
  if (target_line > FileTable::kMaxTextLine) {
    RefuseToMake("the names of the files do not fit the 255 characters of the patch file's X line");
  }
  return pairs;
}

// The signature: the run chosen by hand, or one that tells the build apart.
std::optional<std::string> SignatureFor(const MakeOptions& options,
                                        const std::vector<Pair>& pairs) {
  if (!options.with_signature) return std::nullopt;
  std::vector<const FileSource*> others;  // every file but the first pair's
  for (std::size_t p = 1; p < pairs.size(); ++p) {
    others.push_back(&pairs[p].original.source());
    others.push_back(&pairs[p].fixed.source());
  }
  const FileSource& original = pairs[0].original.source();
  const FileSource& fixed = pairs[0].fixed.source();
  if (options.signature_at) {
    const auto [offset, length] = *options.signature_at;
    if (offset + length > original.size) {
      RefuseToMake("--signature-at: " + pairs[0].original_path + " ends before " +
                   std::to_string(offset + length));
    }
    const std::string run = original.Bytes(offset, static_cast<std::size_t>(length));
    others.push_back(&fixed);
    if (!EveryFileHolds(others, run)) {
      RefuseToMake("--signature-at: those bytes of " + pairs[0].original_path +
                   " are not in every original and fixed file: mendex would refuse the files");
    }
    return run;
  }
  std::optional<std::string> chosen =
      ChooseSignature(original, fixed, pairs[0].first_change, others);
  if (!chosen) {
    RefuseToMake(
        "no run of 16 varied bytes (nor of 8) occurs in every file, to serve as the signature; "
        "--no-signature makes a patch file without one (every block still checks its "
        "old bytes)");
  }
  return chosen;
}

// Warns on standard error of a signature that tells the build apart less surely than it should.
void WarnOfSignature(Streams& streams, const MakeOptions& options, std::size_t pairs,
                     const std::optional<std::string>& signature) {
  if (!signature) return;
  const SignatureOrigin origin = options.signature_at ? SignatureOrigin::kByHand
                                 : pairs > 1          ? SignatureOrigin::kShared
                                                      : SignatureOrigin::kOnePair;
  if (const std::optional<std::string> warning = SignatureWarning(*signature, origin)) {
    streams.WriteError("mendex-make: warning: " + *warning + "\n");
  }
}

// Writes the patch file to `sink` as it is made.
void WritePatch(const MakeOptions& options, const std::vector<Pair>& pairs,
                const std::optional<std::string>& signature,
                const std::function<void(std::string_view)>& sink) {
  std::vector<std::string> names;
  names.reserve(pairs.size());
  for (const Pair& pair : pairs) names.push_back(pair.name);
  std::string default_comment = "Patch file for";
  for (std::size_t i = 0; i < names.size(); ++i) default_comment += (i ? ", " : " ") + names[i];
  default_comment += ", made by mendex-make";
  // The comment line, its apostrophe with it, fits the width as every line that can does.
  if (default_comment.size() + 1 > options.width)
    default_comment = "Patch file made by mendex-make";

  PatchWriter writer(sink, options.width);
  writer.Comment(options.comment.value_or(default_comment));
  writer.Version();
  if (options.versions) writer.Compatibility(*options.versions);
  if (signature) writer.Signature(*signature);
  writer.TargetList(names);
  for (const Pair& pair : pairs) {
    writer.Selection(pair.name);
    const FileSource& original = pair.original.source();
    const FileSource& fixed = pair.fixed.source();
    // Each block is written from the bytes it was found in: neither file is read again.
    ForEachDifferingRegion(
        original, fixed, kMergeGap, kMaxBlockBytes,
        [&](const Region& region, std::string_view old_bytes, std::string_view new_bytes) {
          writer.Block(static_cast<std::int32_t>(region.offset), old_bytes, new_bytes);
        });
  }
  writer.End();
}

// Refuses where what stands under `path` may not be replaced by the patch file: a link (the file
// it leads to is the one to name), something that is no regular file, or a file another user
// put in a folder that others may write, who would be given the patch file to change.
void RequireReplaceable(Files& files, const std::string& path) {
  using Kind = Files::NameStatus::Kind;
  Files::NameStatus status;
  try {
    status = files.StatusOf(path);
  } catch (const PlatformFailure& failure) {
    RefuseToMake("cannot write " + path + ": " + WhyItCannotBeWritten(failure));
  }
  if (status.kind == Kind::kLink) {
    RefuseToMake("--output " + path + " is a symbolic link: name the file it leads to");
  }
  if (status.kind == Kind::kOther) RefuseToMake("--output " + path + " is no regular file");
  if (status.kind == Kind::kRegular && !status.trusted) {
    RefuseToMake("--output " + path +
                 " is another user's file in a folder that others may write: it is not replaced");
  }
}

// A name beside `path` for the file being made, that no other program uses.
std::string NameBeside(const std::string& path, unsigned attempt) {
  const std::string folder(FolderPartOf(path));
  const std::string name = path.substr(folder.size());
  std::random_device random;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%08x%02x.partial", random(), attempt);
  return folder + "." + name.substr(0, 200) + suffix;
}

// The file `path` made of what `write` writes: made whole under a name of its own beside it,
// for its owner alone, on the disk, then given the usual rights and put in its place in one step.
// So the file under `path` is the old one or the whole new one, and nobody else could open the
// new one's bytes before it was whole.
void WriteWhole(Files& files, const std::string& path,
                const std::function<void(const std::function<void(std::string_view)>&)>& write) {
  Files::OpenedFile made;
  std::string beside;
  for (unsigned attempt = 0; made.handle < 0; ++attempt) {
    beside = NameBeside(path, attempt);
    try {
      made = files.OpenFile(beside, Files::Access::kCreateNew, Files::Scope::kAnyPath);
    } catch (const PlatformFailure& failure) {
      if (attempt < 8 && files.StatusOf(beside).kind != Files::NameStatus::Kind::kMissing) {
        continue;  // a name that happened to be taken: another
      }
      RefuseToMake("cannot write " + path + ": " + WhyItCannotBeWritten(failure));
    }
  }
  try {
    std::int64_t written = 0;
    write([&](std::string_view text) {
      files.WriteAt(made.handle, written, text);
      written += static_cast<std::int64_t>(text.size());
    });
    files.GiveUsualRights(made.handle);
    files.CloseFile(std::exchange(made.handle, -1), true);
    files.ReplaceFile(beside, path);
  } catch (const PlatformFailure& failure) {
    try {
      if (made.handle >= 0) files.CloseFile(made.handle, false);
      files.DeleteFile(beside, made.identity);
    } catch (const PlatformFailure&) {
      // What failed first is what is told.
    }
    RefuseToMake("cannot write " + path + ": " + WhyItCannotBeWritten(failure));
  }
}

// Refuses an output name under which the system would not find the patch file again: on
// Windows one that mendex refuses as a target (a dot or a blank at its end, a stream, a device).
void RequireAFileNameToKeep(const std::string& path) {
  if (const std::optional<std::string_view> why = WhyNoFileKeeps(LastComponentOf(path))) {
    RefuseToMake("--output " + path + " cannot be the name of a file: " + std::string(*why));
  }
}

// The lines of a patch file as standard output may show them. On a terminal they are shown by
// the rule of the check's report: every control byte of a name or a comment as its picture,
// none sent to drive the terminal, and each line ended as a line. To a pipe or a file they go
// as they are.
std::string PatchTextShown(Streams& streams, std::string_view text) {
  if (!CharsetOf(streams, Stream::kOutput)) return std::string(text);
  std::string shown;
  for (std::size_t end; !text.empty(); text.remove_prefix(end + 2)) {
    end = text.find("\r\n");
    if (end == std::string_view::npos)
      return shown + ShownOn(streams, Stream::kOutput, text, ShownAs::kName);
    shown += ShownOn(streams, Stream::kOutput, text.substr(0, end), ShownAs::kName) + "\r\n";
  }
  return shown;
}

// Writes the patch file that `write` makes to the file `output` names, or where there is none,
// to standard output. The file may not be one of `inputs`, the files it is made from.
void WriteOutput(Host host, const std::optional<std::string>& output,
                 const std::vector<FileIdentity>& inputs,
                 const std::function<void(const std::function<void(std::string_view)>&)>& write) {
  if (!output) {
    write(
        [&](std::string_view text) { WriteOut(host.streams, PatchTextShown(host.streams, text)); });
    return;
  }
  const std::string& path = *output;
  try {
    const Files::OpenedFile existing =
        host.files.OpenFile(path, Files::Access::kRead, Files::Scope::kAnyPath);
    host.files.CloseFile(existing.handle, false);
    if (std::find(inputs.begin(), inputs.end(), existing.identity) != inputs.end()) {
      RefuseToMake("--output " + path + " is one of the files the patch is made from");
    }
  } catch (const PlatformFailure&) {
    // Nothing readable there: the output makes it.
  }
  RequireReplaceable(host.files, path);
  WriteWhole(host.files, path, write);
}

// Makes the patch file, to standard output or to the file the options name.
void MakePatch(Host host, const MakeOptions& options) {
  if (options.output) RequireAFileNameToKeep(*options.output);
  const std::vector<Pair> pairs = ReadPairs(host.files, options.paths);
  const std::optional<std::string> signature = SignatureFor(options, pairs);
  WarnOfSignature(host.streams, options, pairs.size(), signature);
  std::vector<FileIdentity> inputs;
  for (const Pair& pair : pairs) {
    inputs.push_back(pair.original.identity());
    inputs.push_back(pair.fixed.identity());
  }
  WriteOutput(host, options.output, inputs, [&](const std::function<void(std::string_view)>& out) {
    WritePatch(options, pairs, signature, out);
  });
}

// Writes the patch file undoing the one at `path` to the output the options name, or to
// standard output, its lists wrapped at their width.
void ReversePatch(Host host, const std::string& path, const MakeOptions& options) {
  if (options.output) RequireAFileNameToKeep(*options.output);
  const ReversedPatch reversed = ReversePatchFile(host, path, options.width);
  if (!reversed.refusal.empty()) {
    RefuseToMake("cannot reverse " + path + ": " + reversed.refusal);
  }
  WriteOutput(host, options.output, {reversed.patch_file},
              [&](const std::function<void(std::string_view)>& out) { out(reversed.text); });
}

// A command line that cannot be read: why, and where to read how it goes.
int UsageFailure(Streams& streams, const std::string& message) {
  streams.WriteError("mendex-make: " + ShownOn(streams, Stream::kError, message, ShownAs::kName) +
                     "\nTry 'mendex-make --help' for more information.\n");
  return kMakeUsage;
}

}  // namespace

namespace {

// The one job the command line asks for, run; a refusal and a failure are left to the caller.
int RunJob(Host host, const CommandLine& line) {
  if (line.Has("help")) {
    WriteOut(host.streams, std::string(kUsage) + std::string(kManualLine));
    return kMakeDone;
  }
  if (line.Has("version")) {
    WriteOut(host.streams, "mendex-make " + std::string(kProgramVersion) + "\n" + kVersionNotice);
    return kMakeDone;
  }
  if (line.Has("check") && line.Has("reverse")) {
    return UsageFailure(host.streams, "--check and --reverse do not go together");
  }
  if (line.Has("check")) {
    if (line.operands.empty()) {
      return UsageFailure(host.streams, "--check takes one patch file or more");
    }
    return CheckPatchFiles(host, line.operands);
  }
  if (line.Has("reverse")) {
    if (line.operands.size() != 1)
      return UsageFailure(host.streams, "--reverse takes one patch file");
    for (const CommandLine::Option& option : line.options) {
      if (option.name != "reverse" && option.name != "output" && option.name != "width") {
        return UsageFailure(host.streams, "--reverse takes no --" + option.name);
      }
    }
    ReversePatch(host, line.operands[0], ReadOptions(line, /*pairs=*/false));
    return kMakeDone;
  }
  MakePatch(host, ReadOptions(line));
  return kMakeDone;
}

}  // namespace

int RunMendexMake(Host host, const std::vector<std::string>& arguments) {
  CommandLine line;
  try {
    line = ParseCommandLine(arguments, kOptions, /*options_first=*/false);
  } catch (const UsageError& error) {
    return UsageFailure(host.streams, error.message);
  }
  try {
    return RunJob(host, line);
  } catch (const MakeRefusal& refusal) {
    // A refusal names the paths it was given: on a terminal they are shown safely.
    host.streams.WriteError(
        "mendex-make: " + ShownOn(host.streams, Stream::kError, refusal.message, ShownAs::kName) +
        "\n");
  } catch (const PlatformFailure& failure) {
    // A failure of the system that nothing above has told: where, its number, and why.
    host.streams.WriteError(
        "mendex-make: " +
        (failure.file.empty()
             ? ""
             : ShownOn(host.streams, Stream::kError, failure.file, ShownAs::kName) + ": ") +
        "error " + std::to_string(failure.number) + ": " + WordsOf(failure) + "\n");
  }
  return kMakeRefused;
}

}  // namespace mendex
