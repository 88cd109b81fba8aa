#include "testing/mendex_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "testing/temp_dir.h"

namespace mendex::testing {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ProcessResult RunMendexProcess(const std::string& directory,
                               const std::vector<std::string>& arguments, const std::string& input,
                               const ProcessOptions& options) {
  // The streams go through files of their own, so nothing can block on a full pipe.
  TempDir streams;
  streams.Write("in", input);
  const std::string in_path = streams.path() + "/in";
  const std::string out_path = streams.path() + "/out";
  const std::string err_path = streams.path() + "/err";

  std::vector<const char*> argv;
  for (const std::string& word : options.wrapper) argv.push_back(word.c_str());
  argv.push_back(options.program != nullptr ? options.program : MENDEX_BINARY);
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(directory.c_str()) != 0) {
      ::_exit(127);
    }
    for (const int fd : {in, out, err}) ::close(fd);  // no extra descriptor goes along
    if (options.input_closed) ::close(0);
    struct rlimit no_core {};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (options.file_size_limit >= 0) {
      struct rlimit size_limit {};
      size_limit.rlim_cur = size_limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
      if (::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) ::_exit(127);
    }
    if (options.as_user >= 0 && ::geteuid() == 0) {
      const auto id = static_cast<uid_t>(options.as_user);
      if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(127);
    }
    for (const std::string& setting : options.environment) {
      const std::size_t equals = setting.find('=');
      ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    ::execvp(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ProcessResult result;
  result.output = Slurp(out_path);
  result.errors = Slurp(err_path);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace mendex::testing
