#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace util {

// Base64 with the URL-safe alphabet and no padding.
std::string Base64UrlEncode(std::string_view bytes);
Result<std::string> Base64UrlDecode(std::string_view text);

// Raw 32-byte digests.
std::string Sha256(std::string_view data);
std::string HmacSha256(std::string_view key, std::string_view message);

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
