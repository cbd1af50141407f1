/*
 * Checks the hashing, encoding, password and random helpers against published vectors, round trips
 * and each other. Raw digests pass through a local hex printer so that they can be compared with
 * readable text. The prepared HMAC key is tested against the one-shot function, which is itself
 * pinned to a known vector first.
 */
#include "util/crypto.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace util {
namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Unsigned bytes keep the index in range: with a signed char, 0xba would be negative and c >> 4
  // would index before the table. Here 0xba gives 'b', then 'a'.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(CryptoTest, Base64UrlRoundTripWithoutPadding) {
  EXPECT_EQ(Base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})"),
            "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9");
  // The 16 bits split into 62, 63 and a zero-padded 60, giving '-', '_' and '8', so both
  // URL-specific letters are covered.
  EXPECT_EQ(Base64UrlEncode("\xfb\xff"), "-_8");
  for (std::string text : {"", "a", "ab", "abc", "abcd", "\xff\xfe\xfd\x00"}) {
    auto decoded = Base64UrlDecode(Base64UrlEncode(text));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, text);
  }
  // Padding, a lone character (6 bits cannot fill a byte) and the standard alphabet's '+' and '/'
  // are all refused.
  EXPECT_FALSE(Base64UrlDecode("ab=c"));
  EXPECT_FALSE(Base64UrlDecode("a"));
  EXPECT_FALSE(Base64UrlDecode("ab+/"));
}

TEST(CryptoTest, DigestsMatchKnownVectors) {
  EXPECT_EQ(Hex(Sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // RFC 4231 test case 2.
  EXPECT_EQ(Hex(HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(CryptoTest, PreparedHmacKeySignsAsTheOneShot) {
  const HmacSha256Key jefe("Jefe");
  EXPECT_EQ(Hex(jefe.Sign("what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // Signing leaves the prepared state as it was.
  EXPECT_EQ(jefe.Sign("a"), HmacSha256("Jefe", "a"));
  EXPECT_EQ(jefe.Sign("a"), HmacSha256("Jefe", "a"));
  EXPECT_EQ(Hex(HmacSha256Key("").Sign("")),
            "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");

  // Copies, moved-to keys and assigned keys must each sign alone; assigned must also drop its
  // earlier "other" key.
  HmacSha256Key copy = jefe;
  HmacSha256Key moved = std::move(copy);
  HmacSha256Key assigned("other");
  assigned = moved;
  EXPECT_EQ(moved.Sign("m"), HmacSha256("Jefe", "m"));
  EXPECT_EQ(assigned.Sign("m"), HmacSha256("Jefe", "m"));
}

TEST(CryptoTest, PreparedHmacKeyIsSharedBetweenThreads) {
  const HmacSha256Key key("shared");
  const std::string expected = HmacSha256("shared", "message");
  // Atomic because four threads may increment it at once.
  std::atomic<int> mismatches = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        if (key.Sign("message") != expected) ++mismatches;
      }
    });
  }
  // Joining comes before the check so that all 2000 signatures are counted, and before the
  // captured locals go away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

TEST(CryptoTest, ConstantTimeEqualsComparesWholeValues) {
  EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
  // A shared prefix is not enough; lengths must match too.
  EXPECT_FALSE(ConstantTimeEquals("abc", "abcd"));
}

TEST(CryptoTest, BcryptHashesAndVerifies) {
  // Cost 4 is bcrypt's minimum, which keeps the test quick; it shows up as "04" in the prefix.
  auto hash = BcryptHash("s3cret-密码", 4);
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->substr(0, 7), "$2b$04$");
  EXPECT_TRUE(BcryptVerify("s3cret-密码", *hash));
  EXPECT_FALSE(BcryptVerify("s3cret", *hash));
  EXPECT_FALSE(BcryptVerify("s3cret-密码", "not a hash"));
  // Hashes made by other bcrypt implementations use the $2a$ prefix.
  std::string legacy = "$2a" + hash->substr(3);
  // substr(3) dropped "$2b", so legacy starts "$2a$04$" with the same salt and digest.
  EXPECT_TRUE(BcryptVerify("s3cret-密码", legacy));
}

// bcrypt uses at most 72 bytes of input, so a longer password must give an error instead of being
// silently cut.
TEST(CryptoTest, BcryptRefusesPasswordsOver72Bytes) {
  EXPECT_TRUE(BcryptHash(std::string(72, 'x'), 4));
  auto too_long = BcryptHash(std::string(73, 'x'), 4);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().text(),
            "bcrypt: password length exceeds 72 bytes");
}

TEST(CryptoTest, RandomBytesDiffer) {
  auto a = RandomBytes(32);
  auto b = RandomBytes(32);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  // Two equal 32-byte draws would have a chance of 1 in 2^256.
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace util
