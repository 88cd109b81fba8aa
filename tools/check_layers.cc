// Checks that every include points down the layers of the source tree:
//   platform, io, session, diagnostics, engine, script, driver (bottom up).
// A file may include headers of its own layer and of the layers below it. The test helpers in
// testing/ belong to no layer: a helper counts as high as the highest layer it reaches, through
// its own includes, so that a test cannot climb up a layer by way of a helper.
//
// Usage: check_layers SOURCE_ROOT. Prints every include that climbs and exits 1 when there is
// one, 0 otherwise.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kLayers = {"platform", "io",     "session", "diagnostics",
                                          "engine",   "script", "driver"};
const std::string kHelpers = "testing";

// The layer of a path relative to the root ("engine/checksum.h"), or -1 when it has none.
int LayerOf(const std::string& path) {
  const std::string top = path.substr(0, path.find('/'));
  const auto found = std::find(kLayers.begin(), kLayers.end(), top);
  return found == kLayers.end() ? -1 : static_cast<int>(found - kLayers.begin());
}

bool IsHelper(const std::string& path) { return path.rfind(kHelpers + "/", 0) == 0; }

std::vector<std::string> IncludesOf(const fs::path& file) {
  static const std::regex include(R"(^\s*#\s*include\s+"([^"]+)\")");
  std::vector<std::string> includes;
  std::ifstream in(file);
  std::string line;
  std::smatch match;
  while (std::getline(in, line)) {
    if (std::regex_search(line, match, include)) includes.push_back(match[1]);
  }
  return includes;
}

class LayerCheck {
 public:
  explicit LayerCheck(fs::path root) : root_(std::move(root)) {}

  // The highest layer that a helper reaches through its includes.
  int ReachOf(const std::string& helper) {
    if (const auto known = reach_.find(helper); known != reach_.end()) return known->second;
    reach_[helper] = -1;  // guards against include cycles
    int reach = -1;
    for (const std::string& included : IncludesOf(root_ / helper)) {
      if (IsHelper(included)) {
        reach = std::max(reach, ReachOf(included));
      } else {
        reach = std::max(reach, LayerOf(included));
      }
    }
    return reach_[helper] = reach;
  }

  // Prints each include of `file` that climbs above the file's layer; returns how many.
  int Check(const std::string& file) {
    const int layer = LayerOf(file);
    int climbing = 0;
    for (const std::string& included : IncludesOf(root_ / file)) {
      const int reached = IsHelper(included) ? ReachOf(included) : LayerOf(included);
      if (reached <= layer) continue;
      std::cout << file << " includes " << included;
      if (IsHelper(included))
        std::cout << ", which reaches up to " << kLayers[static_cast<std::size_t>(reached)] << "/";
      std::cout << ": above " << kLayers[static_cast<std::size_t>(layer)] << "/\n";
      ++climbing;
    }
    return climbing;
  }

 private:
  fs::path root_;
  std::map<std::string, int> reach_;
};

// The source files of every layer, sorted, so that the report reads the same every time.
std::set<std::string> SourceFiles(const fs::path& root) {
  std::set<std::string> files;
  for (const std::string& layer : kLayers) {
    if (!fs::is_directory(root / layer)) continue;
    for (const auto& entry : fs::directory_iterator(root / layer)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".h" || extension == ".cc") {
        files.insert(layer + "/" + entry.path().filename().string());
      }
    }
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: check_layers SOURCE_ROOT\n";
    return 2;
  }
  try {
    const fs::path root = argv[1];
    const std::set<std::string> files = SourceFiles(root);
    LayerCheck check(root);
    int climbing = 0;
    for (const std::string& file : files) climbing += check.Check(file);
    if (climbing != 0) {
      std::cout << climbing << " include(s) climb up a layer\n";
      return 1;
    }
    std::cout << files.size() << " files: every include points down the layers\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "check_layers: " << error.what() << "\n";
    return 2;
  }
}
