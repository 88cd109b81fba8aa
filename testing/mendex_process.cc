#include "testing/mendex_process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "testing/temp_dir.h"
#ifdef _WIN32
#include "platform/win32_text.h"
#endif

namespace mendex::testing {
namespace {

// A file that cannot be opened gives an empty string, not an exception, so a child that fails
// before it creates its output files shows only in the exit status. Binary mode keeps carriage
// returns as they were written.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

#ifdef _WIN32
namespace {

// `argument` quoted as a Windows program's start-up code splits its command line.
std::wstring Quoted(const std::wstring& argument) {
  // Backslashes are counted, not copied, until the next character shows what they mean. Before a
  // quote they are doubled and one more escapes the quote; before anything else they stay as they
  // are. So a\"b turns into "a\\\"b", while a\b is just "a\b".
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

HANDLE Inherited(const std::string& path, DWORD access, DWORD disposition) {
  // The TRUE makes the handle inheritable; without it the child could not use the handle, even
  // though CreateProcessW is told to pass handles on.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProcessResult RunMendexProcess(const std::string& directory,
                               const std::vector<std::string>& arguments, const std::string& input,
                               const ProcessOptions& options) {
  if (options.input_closed || !options.wrapper.empty() || options.file_size_limit >= 0 ||
      options.as_user >= 0) {
    throw std::runtime_error("a process option that only POSIX systems have");
  }
  TempDir streams;
  streams.Write("in", input);
  const std::string out_path = streams.path() + "\\out";
  const std::string err_path = streams.path() + "\\err";
  HANDLE in = Inherited(streams.path() + "\\in", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = Inherited(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = Inherited(err_path, GENERIC_WRITE, CREATE_ALWAYS);
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open the streams of a process: Windows error " +
                             std::to_string(GetLastError()));
  }

  // The arguments are bytes of code page 437, as mendex reads them, unless asked otherwise.
  std::wstring command = Quoted(
      Widened(HostPath(options.program != nullptr ? options.program : MENDEX_BINARY), CP_ACP));
  const unsigned code_page = options.arguments_in_utf8 ? kCodePageUtf8 : kCodePage437;
  for (const std::string& argument : arguments) {
    const std::wstring wide = Widened(argument, code_page);
    command += L" " + (options.arguments_as_typed ? wide : Quoted(wide));
  }
  std::wstring environment;
  wchar_t* const inherited = GetEnvironmentStringsW();
  for (const wchar_t* block = inherited; *block != L'\0'; block += std::wcslen(block) + 1) {
    environment += block;
    environment += L'\0';
  }
  FreeEnvironmentStringsW(inherited);
  for (const std::string& setting : options.environment) {
    environment += Widened(setting, CP_ACP);
    environment += L'\0';
  }
  environment += L'\0';

  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring folder = Widened(directory, CP_ACP);
  // Wine now and then fails a start under load with ERROR_INTERNAL_ERROR, before the program
  // has run at all: such a start is tried again.
  DWORD error = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    error =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       environment.data(), folder.c_str(), &start, &process)
            ? 0
            : GetLastError();
    if (error != ERROR_INTERNAL_ERROR) break;
    Sleep(100);
  }
  for (HANDLE handle : {in, out, err}) CloseHandle(handle);
  if (error != 0) {
    throw std::runtime_error("CreateProcess failed: Windows error " + std::to_string(error));
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);

  ProcessResult result;
  result.output = Slurp(out_path);
  result.errors = Slurp(err_path);
  result.exit_status = static_cast<int>(exit_code);
  return result;
}

#else
namespace {

// The files the program's three streams go through.
struct StreamFiles {
  std::string in;
  std::string out;
  std::string err;
};

// In the child: its streams from `streams`, its limits and user as `options` ask, and then the
// program. Never returns; 127 when any of it fails.
[[noreturn]] void BecomeTheProgram(const std::string& directory, const StreamFiles& streams,
                                   const std::vector<const char*>& argv,
                                   const ProcessOptions& options) {
  // The streams are opened before the change of directory and of user: a relative path still
  // resolves as it did for the parent, and another user could not enter the private directory that
  // mkdtemp made.
  const int in = ::open(streams.in.c_str(), O_RDONLY);
  const int out = ::open(streams.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open(streams.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
      ::dup2(err, 2) < 0 || ::chdir(directory.c_str()) != 0) {
    ::_exit(127);
  }
  for (const int fd : {in, out, err}) ::close(fd);  // no extra descriptor goes along
  if (options.input_closed) ::close(0);
  struct rlimit no_core {};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (options.file_size_limit >= 0) {
    // The limit covers every regular file the program writes, its redirected output and errors
    // included. A limit of 0 is valid and lets no file grow at all.
    struct rlimit size_limit {};
    size_limit.rlim_cur = size_limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
    if (::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) ::_exit(127);
  }
  if (options.as_user >= 0 && ::geteuid() == 0) {
    // The user id goes last, since giving up root also takes away the right to change groups. When
    // the test does not run as root, the option is passed over without an error.
    const auto id = static_cast<uid_t>(options.as_user);
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(127);
  }
  for (const std::string& setting : options.environment) {
    // Splits at the first equals sign, so A=b=c sets A to b=c. This happens in the child, which
    // leaves the test's own environment as it was.
    const std::size_t equals = setting.find('=');
    ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
  }
  ::execvp(argv[0], const_cast<char* const*>(argv.data()));
  ::_exit(127);
}

}  // namespace

ProcessResult RunMendexProcess(const std::string& directory,
                               const std::vector<std::string>& arguments, const std::string& input,
                               const ProcessOptions& options) {
  // The streams go through files of their own, so nothing can block on a full pipe.
  TempDir folder;
  folder.Write("in", input);
  const StreamFiles streams{folder.path() + "/in", folder.path() + "/out", folder.path() + "/err"};

  // The pointers borrow from `options` and `arguments`, which outlive the fork. The wrapper comes
  // first, so {"strace", "-f"} yields strace -f, the program, then its arguments; execvp needs the
  // null at the end.
  std::vector<const char*> argv;
  for (const std::string& word : options.wrapper) argv.push_back(word.c_str());
  argv.push_back(options.program != nullptr ? options.program : MENDEX_BINARY);
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) BecomeTheProgram(directory, streams, argv, options);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ProcessResult result;
  result.output = Slurp(streams.out);
  result.errors = Slurp(streams.err);
  // A program killed by signal 9 gives 137, which is what RunKilledAtWrite compares with. A 127
  // may also come from BecomeTheProgram, when the program could not be started.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

#endif

}  // namespace mendex::testing
