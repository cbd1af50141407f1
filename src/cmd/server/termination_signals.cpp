/*
 * Turns SIGINT and SIGTERM into plain function calls: both are blocked everywhere, and one
 * detached thread collects them with sigwait, so the callbacks run outside a signal handler and
 * are free to lock or allocate.
 */
#include "cmd/server/termination_signals.h"

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

#include "util/log.h"

namespace server {
namespace {

sigset_t TerminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

void BlockTerminationSignals() {
  sigset_t signals = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void WatchTerminationSignals(std::function<void()> graceful,
                             std::function<void()> immediate) {
  std::thread([graceful = std::move(graceful),
               immediate = std::move(immediate)] {
    // sigwait needs these signals blocked; this thread inherits the mask set by
    // BlockTerminationSignals.
    sigset_t signals = TerminationSignals();
    bool first = true;
    while (true) {
      int received = 0;
      if (sigwait(&signals, &received) != 0) continue;
      util::Logf("Received {}", received == SIGINT ? "SIGINT" : "SIGTERM");
      (first ? graceful : immediate)();
      first = false;
    }
  }).detach();
}

}  // namespace server
