// The entry of mendex and mendex-make in a web page, in place of main: plain C functions that
// the page's script calls. The page lists its files in a folder once, then makes a run of one
// program over it as often as it needs (once more for each answer typed, or file read), reads
// what each run printed and left behind, and lets it go. Text crosses as bytes of code page
// 437, with its length.
#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/mendex.h"
#include "driver/mendex_make.h"
#include "io/browser_run.h"

namespace {

using mendex::BrowserSystem;
using mendex::PageFolder;

// One run of a program: what it is given, then the System it ran on.
struct PageRun {
  PageFolder* folder;
  std::vector<std::string> arguments;
  std::string typed;
  std::optional<BrowserSystem> system;
  std::optional<std::vector<BrowserSystem::Change>> changes;
  std::vector<double> stretch_table;  // of the change last asked for
};

// How far a run has read its watched file, told to the page's script, which shows it (and
// tells it no oftener than it can show it).
EM_JS(void, mendex_page_read_to, (double read_to, double size), {
  if (Module.onRead) Module.onRead(read_to, size);
});
void TellPage(std::int64_t read_to, std::int64_t size) {
  mendex_page_read_to(static_cast<double>(read_to), static_cast<double>(size));
}

// A status no program returns: the run ended in a way it never should (an exception nothing
// caught); the page says so.
constexpr int kBroken = -1;

std::string Text(const char* bytes, std::size_t size) { return std::string(bytes, size); }

template <typename Program>
int Run(PageRun* run, Program program) {
  try {
    run->changes.reset();
    run->system.emplace(*run->folder, run->typed);
    return program(*run->system, run->arguments);
  } catch (...) {
    return kBroken;
  }
}

const BrowserSystem::Change* ChangeAt(PageRun* run, int index) {
  if (!run->system) return nullptr;
  try {
    if (!run->changes) run->changes = run->system->Changes();
  } catch (...) {
    return nullptr;
  }
  if (index < 0 || static_cast<std::size_t>(index) >= run->changes->size()) return nullptr;
  return &(*run->changes)[static_cast<std::size_t>(index)];
}

}  // namespace

extern "C" {

// --- Bytes held by the programs, read by the page ---

const char* mendex_bytes_data(const std::string* bytes) { return bytes->data(); }
std::size_t mendex_bytes_size(const std::string* bytes) { return bytes->size(); }

// --- The folder ---

PageFolder* mendex_folder_new() { return new PageFolder; }
void mendex_folder_delete(PageFolder* folder) { delete folder; }

void mendex_folder_list(PageFolder* folder, const char* path, std::size_t path_size, double size) {
  folder->List(Text(path, path_size), static_cast<std::int64_t>(size));
}

// The room the page fills with the file's bytes; null when it is not listed or too large.
char* mendex_folder_load(PageFolder* folder, const char* path, std::size_t path_size) {
  try {
    return folder->Load(Text(path, path_size));
  } catch (...) {
    return nullptr;
  }
}

// The bytes of the page's file `path` as loaded, or null.
const std::string* mendex_folder_bytes(PageFolder* folder, const char* path,
                                       std::size_t path_size) {
  return folder->BytesOf(Text(path, path_size));
}

void mendex_folder_mark_unreadable(PageFolder* folder, const char* path, std::size_t path_size) {
  folder->MarkUnreadable(Text(path, path_size));
}

// Each run from now on tells the page how far it has read the files of `paths`, one after
// the other: their names separated by NUL bytes, which no name holds (none where it is empty).
void mendex_folder_watch(PageFolder* folder, const char* paths, std::size_t paths_size) {
  std::vector<std::string> watched;
  const std::string names = Text(paths, paths_size);
  for (std::size_t at = 0; at <= names.size();) {
    const std::size_t end = std::min(names.find('\0', at), names.size());
    watched.push_back(names.substr(at, end - at));
    at = end + 1;
  }
  folder->WatchReads(watched, TellPage);
}

// The files the last run wanted before the page had read them.
int mendex_folder_unread_count(PageFolder* folder) {
  return static_cast<int>(folder->unread_asked_for().size());
}
const std::string* mendex_folder_unread(PageFolder* folder, int index) {
  return &folder->unread_asked_for().at(static_cast<std::size_t>(index));
}

// --- A run ---

PageRun* mendex_run_new(PageFolder* folder) { return new PageRun{folder, {}, {}, {}, {}, {}}; }
void mendex_run_delete(PageRun* run) { delete run; }

void mendex_run_add_argument(PageRun* run, const char* bytes, std::size_t size) {
  run->arguments.push_back(Text(bytes, size));
}

// A line typed in answer, without its line end.
void mendex_run_add_answer(PageRun* run, const char* bytes, std::size_t size) {
  run->typed += Text(bytes, size) + "\n";
}

int mendex_run_mendex(PageRun* run) { return Run(run, mendex::RunMendexCommand); }
int mendex_run_make(PageRun* run) { return Run(run, mendex::RunMendexMake); }

// What follows is asked of a run that has run.
const std::string* mendex_run_transcript(PageRun* run) { return &run->system->transcript(); }
int mendex_run_piece_count(PageRun* run) { return static_cast<int>(run->system->pieces().size()); }
int mendex_run_piece_is_error(PageRun* run, int index) {
  return run->system->pieces().at(static_cast<std::size_t>(index)).is_error ? 1 : 0;
}
std::size_t mendex_run_piece_end(PageRun* run, int index) {
  return run->system->pieces().at(static_cast<std::size_t>(index)).end;
}

// Whether the run read past the answers given; then its transcript up to the question.
int mendex_run_asked(PageRun* run) { return run->system->asked() ? 1 : 0; }
std::size_t mendex_run_asked_at(PageRun* run) { return run->system->asked_at(); }

// The files the run changed, created or deleted: -1 when they cannot be told (out of memory).
int mendex_run_change_count(PageRun* run) {
  if (ChangeAt(run, 0) == nullptr && !run->changes) return -1;
  return static_cast<int>(run->changes->size());
}
// 0 changed, 1 created, 2 deleted.
int mendex_run_change_kind(PageRun* run, int index) {
  return static_cast<int>(ChangeAt(run, index)->kind);
}
const std::string* mendex_run_change_name(PageRun* run, int index) {
  return &ChangeAt(run, index)->name;
}
const std::string* mendex_run_change_contents(PageRun* run, int index) {
  return &ChangeAt(run, index)->contents;
}

// A page's file written over in place is told by what was written over it: its new size, and
// each stretch's offset and size, their bytes one after the other in `written`.
int mendex_run_change_over_page_file(PageRun* run, int index) {
  return ChangeAt(run, index)->over_page_file ? 1 : 0;
}
double mendex_run_change_size(PageRun* run, int index) {
  return static_cast<double>(ChangeAt(run, index)->size);
}
int mendex_run_change_stretch_count(PageRun* run, int index) {
  return static_cast<int>(ChangeAt(run, index)->stretches.size());
}
// Each stretch's offset and size, one after the other, as numbers the script reads at once;
// null where there is not memory enough for them.
const double* mendex_run_change_stretches(PageRun* run, int index) {
  try {
    const BrowserSystem::Change* change = ChangeAt(run, index);
    run->stretch_table.clear();
    run->stretch_table.reserve(2 * change->stretches.size());
    for (const auto& stretch : change->stretches) {
      run->stretch_table.push_back(static_cast<double>(stretch.offset));
      run->stretch_table.push_back(static_cast<double>(stretch.size));
    }
    return run->stretch_table.data();
  } catch (...) {
    return nullptr;
  }
}
const std::string* mendex_run_change_written(PageRun* run, int index) {
  return &ChangeAt(run, index)->written;
}

}  // extern "C"
