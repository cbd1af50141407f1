#pragma once

// Engine-internal: the bound on open connections. Every accepted socket
// holds a slot until it is closed, WebSocket connections included, so the
// bound also bounds descriptors and per-connection memory.

#include <atomic>
#include <cstddef>
#include <utility>

namespace http {

class ConnectionLimit {
 public:
  enum class Admission {
    kServe,   // within the bound
    kRefuse,  // beyond it: answered 503, then closed
    // Even refusals are at their bound: closed unanswered, so a flood of
    // connections cannot use up descriptors with lingering refusals.
    kDrop,
  };

  // One connection's place; given back when destroyed.
  class Slot {
   public:
    Slot() = default;
    Slot(Slot&& other) noexcept
        : limit_(std::exchange(other.limit_, nullptr)) {}
    Slot& operator=(Slot&& other) noexcept {
      if (this != &other) {
        Release();
        limit_ = std::exchange(other.limit_, nullptr);
      }
      return *this;
    }
    ~Slot() { Release(); }

   private:
    friend class ConnectionLimit;
    explicit Slot(ConnectionLimit* limit) : limit_(limit) {}
    void Release() {
      if (limit_) limit_->open_.fetch_sub(1, std::memory_order_relaxed);
      limit_ = nullptr;
    }

    ConnectionLimit* limit_ = nullptr;
  };

  // `limit` connections are served; up to `refusals` more at once are
  // answered before they are closed.
  ConnectionLimit(size_t limit, size_t refusals)
      : limit_(limit), refusals_(refusals) {}

  // Counts a connection just accepted; it stays counted while `slot` lives.
  Admission Admit(Slot& slot) {
    size_t open = open_.fetch_add(1, std::memory_order_relaxed) + 1;
    slot = Slot(this);
    if (open <= limit_) return Admission::kServe;
    return open <= limit_ + refusals_ ? Admission::kRefuse : Admission::kDrop;
  }

  size_t open() const { return open_.load(std::memory_order_relaxed); }
  size_t limit() const { return limit_; }

 private:
  const size_t limit_;
  const size_t refusals_;
  std::atomic<size_t> open_{0};
};

}  // namespace http
