#include "io/name_lookup.h"

#include <algorithm>
#include <vector>

#include "platform/code_page.h"
#include "platform/failure.h"
#include "platform/path_names.h"

namespace mendex {
namespace {

// The entry of `directory` that `component` names.
std::string LookUp(Files& files, const std::string& directory, const std::string& component) {
  const std::vector<std::string> entries = files.ListDirectory(directory);
  if (std::find(entries.begin(), entries.end(), component) != entries.end()) return component;
  const std::string wanted = UpperCased(component);
  const std::string* best = nullptr;
  for (const std::string& entry : entries) {
    if (UpperCased(entry) == wanted && (best == nullptr || entry < *best)) best = &entry;
  }
  return best != nullptr ? *best : component;
}

}  // namespace

std::string ResolveName(Files& files, const std::string& name) {
  std::string resolved;  // the components resolved so far, each followed by its "/"
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::string component =
        name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (component.empty() || component == "." || component == "..") {
      resolved += component;
    } else {
      resolved += LookUp(files, resolved.empty() ? "." : resolved, component);
    }
    if (slash == std::string::npos) return resolved;
    resolved += '/';
    start = slash + 1;
  }
}

void FolderIndex::Load() {
  if (loaded_) return;
  for (std::string& entry : files_.ListDirectory(".")) {
    std::string upper = UpperCased(entry);
    entries_[std::move(upper)].insert(std::move(entry));
  }
  loaded_ = true;
}

std::string FolderIndex::Resolve(const std::string& name) {
  Load();
  const auto same = entries_.find(UpperCased(name));
  if (same == entries_.end()) return name;
  const std::set<std::string>& entries = same->second;
  return entries.count(name) != 0 ? name : *entries.begin();
}

void FolderIndex::Added(const std::string& name) {
  if (loaded_) entries_[UpperCased(name)].insert(name);
}

void FolderIndex::Removed(const std::string& name) {
  if (!loaded_) return;
  const auto same = entries_.find(UpperCased(name));
  if (same == entries_.end()) return;
  same->second.erase(name);
  if (same->second.empty()) entries_.erase(same);
}

void RequireLocalFileName(std::string_view name) {
  // A folder before the name leaves the folder; on Windows so does a colon: a drive ("C:A.EXE"
  // is A.EXE in the current folder of drive C), or a stream of another file.
  const bool windows = kNativePaths == PathSyntax::kWindows;
  if (!FolderPartOf(name).empty() || name.find('\0') != std::string_view::npos ||
      (windows && name.find(':') != std::string_view::npos) || name == "." || name == "..") {
    Fail(kAccessDenied, std::string(name), "a target must be a file of the current folder");
  }
  // Windows drops a dot or blank at the end of a name: "A.EXE." would be another name of A.EXE.
  if (windows && !name.empty() && (name.back() == '.' || name.back() == ' ')) {
    Fail(kAccessDenied, std::string(name), "a name that ends in a dot or a blank names no file");
  }
}

}  // namespace mendex
