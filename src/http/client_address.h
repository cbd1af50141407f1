#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace http {

// Networks whose address headers (X-Forwarded-For, X-Real-IP) are believed.
class TrustedProxies {
 public:
  TrustedProxies() = default;
  // Entries are addresses ("10.0.0.5", "::1") or networks ("10.0.0.0/8").
  static util::Result<TrustedProxies> Parse(
      const std::vector<std::string>& entries);

  bool Contains(std::string_view ip) const;

 private:
  struct Network {
    std::array<uint8_t, 16> address;  // IPv4 as IPv4-mapped IPv6
    unsigned prefix_length;
  };
  std::vector<Network> networks_;
};

// The client's address: the peer, unless the peer is a trusted proxy that
// says whom it forwards for. X-Forwarded-For is read from the right, so the
// answer is the nearest address not itself a trusted proxy (entries further
// left are the client's own claims); X-Real-IP is the fallback.
std::string ResolveClientAddress(std::string_view peer_ip,
                                 std::string_view forwarded_for,
                                 std::string_view real_ip,
                                 const TrustedProxies& trusted);

}  // namespace http
