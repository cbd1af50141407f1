/*
 * Finds the client's address for a request that may have come through proxies.
 * TrustedProxies::Parse turns configured addresses and networks into 16-byte prefixes, and
 * Contains compares an address with them. ResolveClientAddress believes the forwarding headers
 * only if the direct peer is in that set.
 */
#include "http/client_address.h"

#include <fmt/format.h>

#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <optional>

#include "util/strings.h"

namespace http {
namespace {

namespace ip = boost::asio::ip;

std::optional<ip::address> ParseAddress(std::string_view text) {
  boost::system::error_code error;
  ip::address address = ip::make_address(std::string(text), error);
  if (error) return std::nullopt;
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return ip::make_address_v4(ip::v4_mapped, address.to_v6());
  }
  return address;
}

std::array<uint8_t, 16> AsV6Bytes(const ip::address& address) {
  if (address.is_v4()) {
    return ip::make_address_v6(ip::v4_mapped, address.to_v4()).to_bytes();
  }
  return address.to_v6().to_bytes();
}

bool PrefixMatches(const std::array<uint8_t, 16>& a,
                   const std::array<uint8_t, 16>& b, unsigned bits) {
  size_t whole = bits / 8;
  for (size_t i = 0; i < whole; ++i) {
    if (a[i] != b[i]) return false;
  }
  unsigned rest = bits % 8;
  // Besides saving work, this keeps a[whole] in bounds: for 128 bits, whole is 16, one past the
  // end.
  if (rest == 0) return true;
  // For 20 bits, two whole bytes are compared and rest is 4, so the mask is 0xF0.
  uint8_t mask = uint8_t(0xFF << (8 - rest));
  return (a[whole] & mask) == (b[whole] & mask);
}

std::optional<std::string> FromForwardedFor(std::string_view header,
                                            const TrustedProxies& trusted) {
  if (header.empty()) return std::nullopt;
  while (true) {
    size_t comma = header.rfind(',');
    std::string_view entry = util::TrimBlanks(
        comma == std::string_view::npos ? header : header.substr(comma + 1));
    std::optional<ip::address> address = ParseAddress(entry);
    if (!address) return std::nullopt;
    std::string text = address->to_string();
    if (comma == std::string_view::npos || !trusted.Contains(text)) {
      return text;
    }
    header = header.substr(0, comma);
  }
}

}  // namespace

util::Result<TrustedProxies> TrustedProxies::Parse(
    const std::vector<std::string>& entries) {
  TrustedProxies proxies;
  for (const std::string& entry : entries) {
    std::string_view text = util::TrimBlanks(entry);
    size_t slash = text.find('/');
    // Without a slash, substr takes the whole text and the length stays at its maximum, meaning a
    // single address.
    std::optional<ip::address> address = ParseAddress(text.substr(0, slash));
    if (!address) {
      return util::Unexpected(
          util::Error(fmt::format("invalid trusted proxy {:?}", entry)));
    }
    unsigned max_length = address->is_v4() ? 32 : 128;
    unsigned length = max_length;
    if (slash != std::string_view::npos) {
      std::string_view digits = text.substr(slash + 1);
      auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), length);
      if (error != std::errc() || end != digits.data() + digits.size() ||
          digits.empty() || length > max_length) {
        return util::Unexpected(
            util::Error(fmt::format("invalid trusted proxy {:?}", entry)));
      }
    }
    // IPv4 networks are stored in mapped form behind 96 fixed bits, so /8 becomes 104.
    unsigned v6_length = address->is_v4() ? length + 96 : length;
    proxies.networks_.push_back({AsV6Bytes(*address), v6_length});
  }
  return proxies;
}

bool TrustedProxies::Contains(std::string_view ip) const {
  if (networks_.empty()) return false;
  std::optional<ip::address> address = ParseAddress(ip);
  if (!address) return false;
  std::array<uint8_t, 16> bytes = AsV6Bytes(*address);
  for (const Network& network : networks_) {
    if (PrefixMatches(bytes, network.address, network.prefix_length)) {
      return true;
    }
  }
  return false;
}

std::string ResolveClientAddress(std::string_view peer_ip,
                                 std::string_view forwarded_for,
                                 std::string_view real_ip,
                                 const TrustedProxies& trusted) {
  if (!trusted.Contains(peer_ip)) return std::string(peer_ip);
  if (std::optional<std::string> client =
          FromForwardedFor(forwarded_for, trusted)) {
    return *client;
  }
  // Reached when the forwarded list is empty or unreadable; if this header fails too, the peer's
  // own address is the answer.
  if (std::optional<ip::address> address =
          ParseAddress(util::TrimBlanks(real_ip))) {
    return address->to_string();
  }
  return std::string(peer_ip);
}

}  // namespace http
