/*
 * Tracks connections by organization and passes each broadcast to them in three steps. Broadcast
 * queues the event within the event_queue bound, FanOut copies the organization's connections
 * grouped by gate while on the hub's strand, and Deliver asks the gate on the organization's own
 * strand, then enqueues the payload or unregisters the connection. All strands share one pool; the
 * mutex guards only the counters and the closing flag, which Broadcast and WaitClosed wait on
 * through one condition variable.
 */
#include "http/websocket_hub.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <exception>
#include <utility>

#include "http/websocket_hub_state.h"
#include "http/websocket_session.h"
#include "util/log.h"

namespace http {

namespace asio = boost::asio;

// The pool gets at least one thread, even when delivery_threads is zero or negative, since the
// strand needs one to run at all.
WebSocketHub::State::State(WebSocketHubOptions hub_options)
    : options(std::move(hub_options)),
      pool(size_t(std::max(1, options.delivery_threads))),
      strand(asio::make_strand(pool)) {}

void WebSocketHub::State::Register(SessionPtr session) {
  asio::post(strand, [self = shared_from_this(), session = std::move(session)] {
    // CloseAll sets the flag before it posts RemoveAll. A session that finds it unset here is
    // therefore inserted before RemoveAll runs, and no connection slips between the two.
    if (self->Closing()) {
      session->CloseSend(WebSocketSession::CloseCode::going_away);
      return;
    }
    int64_t organization_id = session->client().organization_id;
    self->clients[organization_id].insert(std::move(session));
    size_t count = ++self->client_count;
    util::Logf("WebSocket 客户端已连接（公司 {}）。当前连接数：{}",
               organization_id, count);
  });
}

void WebSocketHub::State::Unregister(SessionPtr session) {
  asio::post(strand, [self = shared_from_this(), session = std::move(session)] {
    auto group = self->clients.find(session->client().organization_id);
    // A session can be unregistered more than once, for instance by a failed gate check and then
    // by its read failure. Only the call that erases it lowers the count.
    if (group == self->clients.end() || group->second.erase(session) == 0) {
      return;
    }
    if (group->second.empty()) self->clients.erase(group);
    size_t count = --self->client_count;
    session->CloseSend(WebSocketSession::CloseCode::none);
    util::Logf("WebSocket 客户端已断开。当前连接数：{}", count);
  });
}

void WebSocketHub::State::ConnectionOpened() {
  std::lock_guard lock(mutex);
  ++open_connections;
}

void WebSocketHub::State::ConnectionEnded() {
  std::lock_guard lock(mutex);
  if (--open_connections == 0) changed.notify_all();
}

bool WebSocketHub::State::Closing() {
  std::lock_guard lock(mutex);
  return closing;
}

void WebSocketHub::State::FanOut(int64_t organization_id,
                                 const Payload& payload) {
  auto group = clients.find(organization_id);
  if (group == clients.end()) return;
  // Holds its own session pointers, so Deliver can run off the strand without touching `clients`.
  std::unordered_map<WebSocketGate*, std::vector<SessionPtr>> by_gate;
  for (const SessionPtr& session : group->second) {
    by_gate[session->client().gate].push_back(session);
  }
  // Reuses the organization's strand if it exists. The groups of one event run one after another
  // on it, and all of them before those of the next event.
  auto delivery =
      deliveries.try_emplace(organization_id, asio::make_strand(pool)).first;
  for (auto& [gate, sessions] : by_gate) {
    asio::post(delivery->second,
               [self = shared_from_this(), organization_id, gate,
                sessions = std::move(sessions), payload] {
                 self->Deliver(organization_id, gate, sessions, payload);
               });
  }
}

void WebSocketHub::State::RemoveAll() {
  for (auto& [organization_id, sessions] : clients) {
    for (const SessionPtr& session : sessions) {
      session->CloseSend(WebSocketSession::CloseCode::going_away);
      util::Logf("WebSocket 客户端已断开。当前连接数：{}", --client_count);
    }
  }
  clients.clear();
}

void WebSocketHub::State::Deliver(int64_t organization_id, WebSocketGate* gate,
                                  const std::vector<SessionPtr>& sessions,
                                  const Payload& payload) {
  // Without a gate everyone is allowed. With one, all start as denied, so a gate that throws a
  // std::exception closes every connection in the group.
  std::vector<bool> allowed(sessions.size(), gate == nullptr);
  if (gate != nullptr) {
    std::vector<const WebSocketSubject*> subjects;
    subjects.reserve(sessions.size());
    for (const SessionPtr& session : sessions) {
      subjects.push_back(session->client().subject.get());
    }
    try {
      allowed = gate->StillAllowed(organization_id, subjects);
    } catch (const std::exception& error) {
      util::Logf("http: WebSocket delivery check failed: {}", error.what());
    }
    // Pads a short answer with denials: two answers for three sessions leave the third false.
    allowed.resize(sessions.size(), false);
  }
  for (size_t i = 0; i < sessions.size(); ++i) {
    if (allowed[i]) {
      sessions[i]->Enqueue(payload);
    } else {
      Unregister(sessions[i]);
    }
  }
}

WebSocketHub::WebSocketHub(WebSocketHubOptions options)
    : state_(std::make_shared<State>(std::move(options))) {}

WebSocketHub::~WebSocketHub() { Shutdown(); }

void WebSocketHub::Broadcast(int64_t organization_id, std::string payload) {
  State& state = *state_;
  {
    std::unique_lock lock(state.mutex);
    // Closing also ends the wait, so a broadcaster blocked on a full queue returns instead of
    // hanging through shutdown.
    state.changed.wait(lock, [&state] {
      return state.closing || state.pending_events < state.options.event_queue;
    });
    if (state.closing) return;
    ++state.pending_events;
  }
  asio::post(
      state.strand,
      [self = state_, organization_id,
       payload = std::make_shared<const std::string>(std::move(payload))] {
        {
          // The place is given back before the fan-out, so the bound covers events not yet
          // started, not deliveries in progress.
          std::lock_guard lock(self->mutex);
          --self->pending_events;
        }
        // WaitClosed waits on the same condition variable, so waking a single thread could miss
        // the blocked broadcaster.
        self->changed.notify_all();
        self->FanOut(organization_id, payload);
      });
}

size_t WebSocketHub::ConnectionCount() const { return state_->client_count; }

void WebSocketHub::CloseAll() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closing) return;
    state_->closing = true;
  }
  state_->changed.notify_all();
  asio::post(state_->strand, [self = state_] { self->RemoveAll(); });
}

bool WebSocketHub::WaitClosed(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(
      lock, timeout, [this] { return state_->open_connections == 0; });
}

void WebSocketHub::Shutdown() {
  CloseAll();
  // Returns once the posted work has finished, including RemoveAll and the deliveries that use the
  // gates.
  state_->pool.join();
  // The strand will not run again: its clients can be let go from here.
  state_->clients.clear();
  state_->client_count = 0;
}

}  // namespace http
