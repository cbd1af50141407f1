/*
 * Wraps OpenSSL and libcrypt for hashing, message authentication, random bytes and bcrypt
 * passwords, and adds hexadecimal and unpadded URL-safe base64 text forms. Failures that depend on
 * input or on the random source come back as a Result or false, while OpenSSL digest and HMAC
 * failures throw through Fail. HmacSha256Key keeps a context with the key already absorbed, and
 * Sign works on a duplicate of it.
 */
#include "util/crypto.h"

#include <crypt.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace util {

std::string LowerHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  // Unsigned, so a byte from 0x80 up cannot become a negative index; 0xAF gives "af".
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0f];
  }
  return text;
}
namespace {

// A character's position is its 6-bit value, so the order must agree with DecodeChar.
constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverse of kAlphabet; -1 for anything else, the padding '=' included.
int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// Bcrypt uses no more than this many bytes of a password.
constexpr size_t kBcryptMaxPasswordBytes = 72;

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("crypto: ") + what);
}

// Fetched once: OpenSSL 3 otherwise looks algorithms up by name per call.
const EVP_MD* Sha256Algorithm() {
  // Initialized once even when threads race, and kept for the life of the process.
  static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (algorithm == nullptr) Fail("SHA-256 unavailable");
  return algorithm;
}

EVP_MAC* HmacAlgorithm() {
  static EVP_MAC* const algorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (algorithm == nullptr) Fail("HMAC unavailable");
  return algorithm;
}

}  // namespace

std::string Base64UrlEncode(std::string_view bytes) {
  std::string out;
  // Exact unpadded length: 1, 2 and 3 bytes give 2, 3 and 4 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The uint8_t casts stop sign extension from spilling into the other bytes. "Man" packs to
    // 0x4D616E and comes out as "TWFu".
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 |
                 uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte needs two characters and two need three, with the missing low bits zero; "M"
  // gives "TQ".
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
    // A lone last character carries 6 bits, too few for a byte, so no valid text has this length.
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
    // Old bits may shift out at the top; at most 12 are still pending, so none that matter are
    // lost.
    buffer = buffer << 6 | uint32_t(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char(buffer >> bits & 0xFF);
    }
  }
  // Leftover bits must be zero, so each byte string has one accepted spelling: "TQ" decodes to
  // "M", but "TR" is refused.
  if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) {
    return Unexpected(Error("illegal base64 data at input byte " +
                            std::to_string(text.size() - 1)));
  }
  return out;
}

std::string Sha256(std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length,
                 Sha256Algorithm(), nullptr) != 1) {
    Fail("SHA-256 failed");
  }
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

std::string HmacSha256(std::string_view key, std::string_view message) {
  return HmacSha256Key(key).Sign(message);
}

HmacSha256Key::HmacSha256Key(std::string_view key)
    : keyed_(EVP_MAC_CTX_new(HmacAlgorithm())) {
  if (keyed_ == nullptr) Fail("out of memory");
  // A writable array, as OSSL_PARAM takes a non-const pointer; length 0 tells OpenSSL to measure
  // the string.
  char digest[] = "SHA256";
  std::array<OSSL_PARAM, 2> params = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_end()};
  // A null key would mean "keep the previous one", so an empty key needs a
  // pointer of its own.
  static const unsigned char kNoBytes = 0;
  const auto* bytes = key.empty()
                          ? &kNoBytes
                          : reinterpret_cast<const unsigned char*>(key.data());
  if (EVP_MAC_init(keyed_, bytes, key.size(), params.data()) != 1) {
    // Freed by hand, because the destructor does not run when a constructor throws.
    EVP_MAC_CTX_free(keyed_);
    Fail("HMAC key set-up failed");
  }
}

HmacSha256Key::HmacSha256Key(const HmacSha256Key& other)
    : keyed_(EVP_MAC_CTX_dup(other.keyed_)) {
  if (keyed_ == nullptr) Fail("out of memory");
}

// The source is left without a context: it may be destroyed or assigned to, but not used to sign.
HmacSha256Key::HmacSha256Key(HmacSha256Key&& other) noexcept
    : keyed_(std::exchange(other.keyed_, nullptr)) {}

// Taking `other` by value serves copy and move alike; the old context is freed with the parameter,
// and self-assignment works.
HmacSha256Key& HmacSha256Key::operator=(HmacSha256Key other) noexcept {
  std::swap(keyed_, other.keyed_);
  return *this;
}

HmacSha256Key::~HmacSha256Key() { EVP_MAC_CTX_free(keyed_); }

std::string HmacSha256Key::Sign(std::string_view message) const {
  // Finalizing uses a context up, so a duplicate is spent and keyed_ stays ready for the next
  // message.
  EVP_MAC_CTX* context = EVP_MAC_CTX_dup(keyed_);
  if (context == nullptr) Fail("out of memory");
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  size_t length = 0;
  bool ok = EVP_MAC_update(
                context, reinterpret_cast<const unsigned char*>(message.data()),
                message.size()) == 1 &&
            EVP_MAC_final(context, digest.data(), &length, digest.size()) == 1;
  // Freed before the check, since Fail throws.
  EVP_MAC_CTX_free(context);
  if (!ok) Fail("HMAC failed");
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp needs equal lengths; only the contents are compared in constant time, not the
  // length.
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
  // Refused rather than cut, or passwords sharing their first 72 bytes would hash alike.
  if (password.size() > kBcryptMaxPasswordBytes) {
    return Unexpected(Error("bcrypt: password length exceeds 72 bytes"));
  }
  // crypt_rn reads a C string and would stop at the NUL, ignoring the rest.
  if (password.find('\0') != std::string_view::npos) {
    return Unexpected(Error("bcrypt: password contains a NUL byte"));
  }
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // Null random bytes make libcrypt draw the salt from the system; `setting` then holds prefix,
  // cost and salt.
  if (crypt_gensalt_rn("$2b$", cost, nullptr, 0, setting, sizeof setting) ==
      nullptr) {
    return Unexpected(Error("bcrypt: cannot generate salt"));
  }
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  // A string_view need not end in NUL, so crypt_rn gets a copy, wiped right after use.
  std::string plain(password);
  const char* hash = crypt_rn(plain.c_str(), setting, &data, sizeof data);
  OPENSSL_cleanse(plain.data(), plain.size());
  if (hash == nullptr || hash[0] == '*') {
    return Unexpected(Error("bcrypt: hashing failed"));
  }
  // `hash` points into `data`, so it must be copied before the wipe.
  std::string out(hash);
  OPENSSL_cleanse(&data, sizeof data);
  return out;
}

bool BcryptVerify(std::string_view password, const std::string& hash) {
  // The length test comes first to keep the indexing in range; prefixes other than $2a$, $2b$ and
  // $2y$ never match.
  if (hash.size() < 4 || hash[0] != '$' || hash[1] != '2' ||
      (hash[2] != 'a' && hash[2] != 'b' && hash[2] != 'y') || hash[3] != '$') {
    return false;
  }
  // The same limits as BcryptHash; without them a longer password could match on its first 72
  // bytes.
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
  // Decided before `data` is wiped, because `computed` points into it.
  bool ok = computed != nullptr && computed[0] != '*' &&
            ConstantTimeEquals(computed, hash);
  OPENSSL_cleanse(&data, sizeof data);
  return ok;
}

}  // namespace util
