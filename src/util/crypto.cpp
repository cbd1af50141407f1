#include "util/crypto.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <cstring>

namespace util {
namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

constexpr size_t kBcryptMaxPasswordBytes = 72;

}  // namespace

std::string Base64UrlEncode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 |
                 uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
  } else if (rest == 2) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 |
                 uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
  }
  return out;
}

Result<std::string> Base64UrlDecode(std::string_view text) {
  // Strict: no padding, no stray bits, as a raw-URL base64 decoder checks.
  if (text.size() % 4 == 1) {
    return Unexpected(Error("illegal base64 data at input byte " +
                            std::to_string(text.size() - 1)));
  }
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t buffer = 0;
  int bits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    int value = DecodeChar(text[i]);
    if (value < 0) {
      return Unexpected(
          Error("illegal base64 data at input byte " + std::to_string(i)));
    }
    buffer = buffer << 6 | uint32_t(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char(buffer >> bits & 0xFF);
    }
  }
  if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) {
    return Unexpected(Error("illegal base64 data at input byte " +
                            std::to_string(text.size() - 1)));
  }
  return out;
}

std::string Sha256(std::string_view data) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest;
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
         digest.data());
  return std::string(reinterpret_cast<const char*>(digest.data()),
                     digest.size());
}

std::string HmacSha256(std::string_view key, std::string_view message) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), int(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
       digest.data(), &length);
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Result<std::string> RandomBytes(size_t count) {
  std::string out(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) !=
      1) {
    return Unexpected(Error("crypto/rand: random source failed"));
  }
  return out;
}

Result<std::string> BcryptHash(std::string_view password, int cost) {
  if (password.size() > kBcryptMaxPasswordBytes) {
    return Unexpected(Error("bcrypt: password length exceeds 72 bytes"));
  }
  if (password.find('\0') != std::string_view::npos) {
    return Unexpected(Error("bcrypt: password contains a NUL byte"));
  }
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$2b$", cost, nullptr, 0, setting, sizeof setting) ==
      nullptr) {
    return Unexpected(Error("bcrypt: cannot generate salt"));
  }
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  std::string plain(password);
  const char* hash = crypt_rn(plain.c_str(), setting, &data, sizeof data);
  OPENSSL_cleanse(plain.data(), plain.size());
  if (hash == nullptr || hash[0] == '*') {
    return Unexpected(Error("bcrypt: hashing failed"));
  }
  std::string out(hash);
  OPENSSL_cleanse(&data, sizeof data);
  return out;
}

bool BcryptVerify(std::string_view password, const std::string& hash) {
  if (hash.size() < 4 || hash[0] != '$' || hash[1] != '2' ||
      (hash[2] != 'a' && hash[2] != 'b' && hash[2] != 'y') || hash[3] != '$') {
    return false;
  }
  if (password.size() > kBcryptMaxPasswordBytes ||
      password.find('\0') != std::string_view::npos) {
    return false;
  }
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  std::string plain(password);
  const char* computed =
      crypt_rn(plain.c_str(), hash.c_str(), &data, sizeof data);
  OPENSSL_cleanse(plain.data(), plain.size());
  bool ok = computed != nullptr && computed[0] != '*' &&
            ConstantTimeEquals(computed, hash);
  OPENSSL_cleanse(&data, sizeof data);
  return ok;
}

}  // namespace util
