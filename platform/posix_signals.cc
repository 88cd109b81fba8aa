#include "platform/posix_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace mendex {
namespace {

// --- The signals that interrupt a run ---
//
// A hold keeps every signal that would end the process from ending it until the release, which
// gives a signal that came meanwhile its usual effect: the end of the process by that signal
// (exit status 128+N to a shell). The first holds of a run mask the signals, two system calls a
// hold; a run of many blocks then installs handlers instead, once, after which a hold costs
// none: while a hold lasts, a handler only takes note of the first such signal, and the release
// takes the handler out of its way and raises it again. So a run of a few blocks never pays for
// the forty handlers, and a run of many never pays for a mask a block.

// Every signal whose default action ends the process, but KILL and STOP, which no process can
// hold, and those the hardware raises for the program's own faults (SEGV, BUS, FPE, ILL, TRAP,
// and SYS, ABRT, which only the program itself brings about). PIPE and XFSZ are ignored instead
// (PrepareProcess). The real-time signals follow.
constexpr int kInterruptingSignals[] = {
    SIGINT,    SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
    SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Holds made by masking before the handlers take over.
constexpr int kMaskedHolds = 16;

// Calls `use` with every signal that a hold keeps back.
template <typename Use>
void ForEachInterruptingSignal(Use&& use) {
  for (const int signal_number : kInterruptingSignals) use(signal_number);
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) use(signal_number);
#endif
}

const sigset_t& InterruptingSignals() {
  static const sigset_t set = [] {
    sigset_t signals;
    sigemptyset(&signals);
    ForEachInterruptingSignal([&](int signal_number) { sigaddset(&signals, signal_number); });
    return signals;
  }();
  return set;
}

volatile std::sig_atomic_t holds = 0;        // holds not yet released
volatile std::sig_atomic_t held_signal = 0;  // the first signal that came during a hold
bool handlers_installed = false;
int masked_holds = 0;  // holds made by masking so far
bool masked = false;   // the outermost hold of now masks the signals
sigset_t mask_before_hold;

void TakeUsualEffect(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);  // from within the handler: as soon as it returns
}

extern "C" void OnInterruptingSignal(int signal_number) {
  if (holds == 0) {
    TakeUsualEffect(signal_number);
  } else if (held_signal == 0) {
    held_signal = signal_number;
  }
}

// Installs the handler for each interrupting signal, except those the process was started
// with ignored (nohup, a background job): they stay ignored. One call for each: it sets the
// handler and tells what was there, which is put back where that was "ignore".
void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterruptingSignal;
  action.sa_flags = SA_RESTART;
  action.sa_mask = InterruptingSignals();
  ForEachInterruptingSignal([&](int signal_number) {
    struct sigaction before {};
    if (::sigaction(signal_number, &action, &before) == 0 && before.sa_handler == SIG_IGN) {
      ::sigaction(signal_number, &before, nullptr);
    }
  });
  handlers_installed = true;
}

}  // namespace

void HoldInterruptingSignals() {
  if (holds == 0 && !handlers_installed) {
    if (masked_holds < kMaskedHolds) {
      ++masked_holds;
      ::sigprocmask(SIG_BLOCK, &InterruptingSignals(), &mask_before_hold);
      masked = true;
    } else {
      InstallInterruptHandlers();
    }
  }
  holds = holds + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the hold is in place before any write
}

void ReleaseInterruptingSignals() noexcept {
  std::atomic_signal_fence(std::memory_order_seq_cst);  // every write is done before the release
  holds = holds - 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (holds != 0) return;
  if (masked) {
    masked = false;
    // A signal that came meanwhile is delivered now, and takes its usual effect.
    ::sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
    return;
  }
  if (held_signal != 0) {
    const int signal_number = held_signal;
    held_signal = 0;
    TakeUsualEffect(signal_number);
  }
}

void PrepareProcess() noexcept {
  // One look at all three: a descriptor that is not open answers POLLNVAL. Where the look
  // itself fails, each is asked on its own.
  struct pollfd streams[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  const bool looked = ::poll(streams, 3, 0) >= 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    const bool closed = looked ? (streams[fd].revents & POLLNVAL) != 0
                               : ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    if (!closed) continue;
    // The lowest free descriptor is this one, since those below it are open.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace mendex
