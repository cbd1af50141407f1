/*
 * Keeps the live sessions in a set under one mutex and runs a one-shot callback, left by Drain,
 * when the last session is removed.
 */
#include "http/session_registry.h"

#include <utility>

namespace http {

void SessionRegistry::Add(Session* session) {
  std::lock_guard lock(mutex_);
  sessions_.insert(session);
}

void SessionRegistry::Remove(Session* session) {
  std::function<void()> on_empty;
  {
    std::lock_guard lock(mutex_);
    sessions_.erase(session);
    if (sessions_.empty() && on_empty_) {
      on_empty = std::move(on_empty_);
      on_empty_ = nullptr;
    }
  }
  // Runs after the lock is released, so the callback can use the registry without deadlocking on
  // mutex_.
  if (on_empty) on_empty();
}

void SessionRegistry::Drain(const std::function<void(Session&)>& visit,
                            std::function<void()> on_empty) {
  {
    std::lock_guard lock(mutex_);
    for (Session* session : sessions_) visit(*session);
    if (!sessions_.empty()) {
      on_empty_ = std::move(on_empty);
      return;
    }
  }
  on_empty();
}

}  // namespace http
