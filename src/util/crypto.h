#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

struct evp_mac_ctx_st;

namespace util {

// Base64 with the URL-safe alphabet and no padding.
std::string Base64UrlEncode(std::string_view bytes);
Result<std::string> Base64UrlDecode(std::string_view text);

// Two lowercase hexadecimal digits per byte, high nibble first.
std::string LowerHex(std::string_view bytes);

// Raw 32-byte digests.
std::string Sha256(std::string_view data);
std::string HmacSha256(std::string_view key, std::string_view message);

// An HMAC-SHA-256 key prepared once. Signing with it skips the algorithm
// lookup and key schedule that a one-shot HMAC repeats on every call; on a
// per-request token check those cost more than the hashing itself. Signing
// only reads the prepared state, so threads may share one key.
class HmacSha256Key {
 public:
  explicit HmacSha256Key(std::string_view key);
  HmacSha256Key(const HmacSha256Key& other);
  HmacSha256Key(HmacSha256Key&& other) noexcept;
  HmacSha256Key& operator=(HmacSha256Key other) noexcept;
  ~HmacSha256Key();

  std::string Sign(std::string_view message) const;

 private:
  evp_mac_ctx_st* keyed_;
};

// Compares every byte whatever the contents; false when lengths differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// `count` bytes from the operating system's cryptographic random source.
Result<std::string> RandomBytes(size_t count);

// bcrypt ($2b$) at the given cost. Passwords over 72 bytes are refused
// rather than silently truncated.
Result<std::string> BcryptHash(std::string_view password, int cost = 10);
// True when `password` matches a $2a$/$2b$/$2y$ hash.
bool BcryptVerify(std::string_view password, const std::string& hash);

}  // namespace util
