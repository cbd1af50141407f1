/*
 * Checks which address counts as the client's when a request may have come through proxies.
 * TrustedProxies decides whether the peer's headers are heard at all; ResolveClientAddress then
 * tries the forwarded list, the real-IP header and the peer, in that order.
 */
#include "http/client_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace http {
namespace {

TEST(TrustedProxiesTest, ParsesAddressesAndNetworks) {
  auto trusted =
      TrustedProxies::Parse({"10.0.0.0/8", "192.168.1.7", "fd00::/8"});
  ASSERT_TRUE(trusted.has_value());
  EXPECT_TRUE(trusted->Contains("10.20.30.40"));
  EXPECT_TRUE(trusted->Contains("192.168.1.7"));
  EXPECT_FALSE(trusted->Contains("192.168.1.8"));
  EXPECT_TRUE(trusted->Contains("fd12::1"));
  EXPECT_TRUE(trusted->Contains("::ffff:10.1.1.1"));
  EXPECT_FALSE(trusted->Contains("11.0.0.1"));
  EXPECT_FALSE(trusted->Contains("not an address"));

  // Prefixes end at 32 bits for IPv4 and 128 for IPv6, so 33 and 129 fail, as does an empty
  // prefix.
  for (std::string bad : {"10.0.0.0/33", "10.0.0.0/", "nope", "::1/129"}) {
    EXPECT_FALSE(TrustedProxies::Parse({bad}).has_value()) << bad;
  }
}

TEST(ResolveClientAddressTest, HeadersCountOnlyFromTrustedPeers) {
  auto trusted = TrustedProxies::Parse({"10.0.0.0/8"});
  ASSERT_TRUE(trusted.has_value());
  struct Case {
    std::string peer, forwarded_for, real_ip, client;
  };
  const std::vector<Case> cases = {
      {"203.0.113.9", "1.2.3.4", "5.6.7.8", "203.0.113.9"},
      {"10.0.0.1", "", "", "10.0.0.1"},
      {"10.0.0.1", "1.2.3.4", "5.6.7.8", "1.2.3.4"},
      // The client's own claim on the left is passed over; the proxy
      // appended the real peer on the right.
      {"10.0.0.1", "6.6.6.6, 1.2.3.4", "", "1.2.3.4"},
      // Trusted hops are skipped from the right.
      {"10.0.0.1", "1.2.3.4, 10.0.0.2", "", "1.2.3.4"},
      {"10.0.0.1", "10.0.0.3, 10.0.0.2", "", "10.0.0.3"},
      {"10.0.0.1", "garbage", "5.6.7.8", "5.6.7.8"},
      {"10.0.0.1", "", " 5.6.7.8 ", "5.6.7.8"},
      {"10.0.0.1", "", "garbage", "10.0.0.1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        ResolveClientAddress(c.peer, c.forwarded_for, c.real_ip, *trusted),
        c.client)
        << c.peer << " | " << c.forwarded_for << " | " << c.real_ip;
  }
  // A default-constructed list contains no proxy, so the header is ignored even from 10.0.0.1.
  EXPECT_EQ(ResolveClientAddress("10.0.0.1", "1.2.3.4", "", TrustedProxies()),
            "10.0.0.1");
}

}  // namespace
}  // namespace http
