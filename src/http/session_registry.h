#pragma once

// Engine-internal: the connections alive, so shutdown can reach each one and
// know when the last has ended.

#include <cstddef>
#include <functional>
#include <mutex>
#include <unordered_set>

namespace http {

class Session;

class SessionRegistry {
 public:
  void Add(Session* session);
  // From the session's destructor, on any thread.
  void Remove(Session* session);

  // Calls `visit` for every live session, under the registry's lock (so
  // `visit` must only post work), and arranges for `on_empty` to run once
  // when no session is left, at once if none is.
  void Drain(const std::function<void(Session&)>& visit,
             std::function<void()> on_empty);

 private:
  std::mutex mutex_;
  std::unordered_set<Session*> sessions_;
  std::function<void()> on_empty_;
};

}  // namespace http
