/*
 * Turns SIGTERM, SIGHUP and SIGINT into a Qt signal: the handler writes the signal number into one
 * end of a socket pair, and a notifier on the other end reads it in the event loop and emits
 * terminationRequested.
 */
#include "platform/CLVTerminationSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace {

// The handler only writes the signal's number into the pipe; everything else happens in the
// event loop.
int g_pipe[2] = {-1, -1};
CLVTerminationSignals* g_watcher = nullptr;
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

void OnSignal(int number) {
  const unsigned char byte = static_cast<unsigned char>(number);
  // write may change errno under the code the signal interrupted, so it is restored.
  const int saved = errno;
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
  errno = saved;
}

}  // namespace

CLVTerminationSignals::CLVTerminationSignals(QObject* parent) : QObject(parent) {
  if (g_watcher != nullptr) return;  // one per process
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) return;
  ::fcntl(g_pipe[0], F_SETFL, O_NONBLOCK);
  ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
  g_watcher = this;
  notifier_ = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CLVTerminationSignals::OnReadable);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : kSignals) ::sigaction(number, &action, nullptr);
}

CLVTerminationSignals::~CLVTerminationSignals() {
  if (g_watcher != this) return;
  // Default actions come back before the pair is closed, so a late signal cannot write to a closed
  // descriptor.
  for (int number : kSignals) ::signal(number, SIG_DFL);
  delete notifier_;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
  g_watcher = nullptr;
}

// Both ends are non-blocking, so the loop emits once per queued byte and stops when the pair is
// empty.
void CLVTerminationSignals::OnReadable() {
  unsigned char byte = 0;
  while (::read(g_pipe[1], &byte, 1) == 1) emit terminationRequested(byte);
}
