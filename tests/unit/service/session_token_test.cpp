/*
 * Checks how session tokens are built, verified, remembered and revoked. TokenSigner issues three
 * dot-separated Base64url parts and validates them again; VerifiedTokens wraps a signer and
 * remembers tokens that passed. Both consult the set behind revokedSessions() without being handed
 * it, so the cases share that set and a revocation made in one can be seen by those after it.
 * Expiry is measured against the real clock.
 */
#include "service/session_token.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "service/revoked_sessions.h"
#include "service/verified_tokens.h"
#include "unix_now.h"
#include "util/crypto.h"

namespace service {
namespace {

SimpleToken Claims(int64_t exp) {
  SimpleToken claims;
  claims.SessionID = "sid";
  claims.UserID = 7;
  // The angle brackets and ampersand force JSON escaping, so the round trip covers it.
  claims.Username = "<a&b>";
  claims.Roles = {"super_admin"};
  claims.Exp = exp;
  return claims;
}

// Returns the dot-separated part at index, counting from 0. The token must have at least index
// dots: a failed find gives npos, and npos + 1 wraps to 0. For the last part the length runs past
// the end and substr cuts it short.
std::string Part(const std::string& token, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) start = token.find('.', start) + 1;
  return token.substr(start, token.find('.', start) - start);
}

TEST(SessionTokenTest, LayoutIsFixedHeaderClaimsAndSignature) {
  TokenSigner signer("secret");
  std::string token = *signer.Issue(Claims(UnixNow() + 60));
  EXPECT_EQ(*util::Base64UrlDecode(Part(token, 0)),
            R"({"alg":"HS256","typ":"JWT"})");
  EXPECT_EQ(
      *util::Base64UrlDecode(Part(token, 1)),
      R"({"session_id":"sid","user_id":7,"username":"\u003ca\u0026b\u003e",)"
      R"("roles":["super_admin"],"exp":)" +
          std::to_string(UnixNow() + 60) + "}");
  // The signature covers the encoded text of the first two parts with their dot, not the decoded
  // JSON.
  EXPECT_EQ(Part(token, 2),
            util::Base64UrlEncode(util::HmacSha256(
                "secret", Part(token, 0) + "." + Part(token, 1))));

  auto claims = signer.Validate(token);
  ASSERT_TRUE(claims) << claims.error().text();
  EXPECT_EQ(claims->UserID, 7);
  EXPECT_EQ(claims->Username, "<a&b>");
  // Revocation goes by an id derived from the token, not by the claim sid: 43 characters is the
  // length of 32 bytes in unpadded Base64url.
  EXPECT_EQ(TokenSessionID(token).size(), 43u);
}

TEST(SessionTokenTest, EmptyRolesAndSessionIdAreWrittenAsTheFormatSays) {
  SimpleToken claims;
  claims.Exp = 5;
  std::string token = *TokenSigner("k").Issue(claims);
  // An empty session id is left out altogether, while empty roles are still written as [].
  EXPECT_EQ(*util::Base64UrlDecode(Part(token, 1)),
            R"({"user_id":0,"username":"","roles":[],"exp":5})");
}

TEST(SessionTokenTest, RejectsTamperedMalformedAndExpiredTokens) {
  TokenSigner signer("secret");
  std::string token = *signer.Issue(Claims(UnixNow() + 60));
  std::string altered = token;
  // Picks a letter other than the present one, so the token is sure to differ.
  altered.back() = altered.back() == 'A' ? 'B' : 'A';

  struct Case {
    std::string token;
    std::string error;
  };
  VerifiedTokens remembering(signer);
  for (const Case& c : std::vector<Case>{
           {altered, "invalid token signature"},
           {token + ".x", "invalid token format"},
           {"", "invalid token format"},
           {"a.b", "invalid token format"},
           {*TokenSigner("other").Issue(Claims(UnixNow() + 60)),
            "invalid token signature"},
           {*signer.Issue(Claims(UnixNow())), "token expired"},
           {*signer.Issue(Claims(UnixNow() - 1)), "token expired"},
       }) {
    auto result = signer.Validate(c.token);
    ASSERT_FALSE(result) << c.token;
    EXPECT_EQ(result.error().text(), c.error) << c.token;
    // Asked twice: a refusal is never remembered as a pass.
    for (int round = 0; round < 2; ++round) {
      auto remembered = remembering.Validate(c.token);
      ASSERT_FALSE(remembered) << c.token;
      EXPECT_EQ(remembered.error().text(), c.error) << c.token;
    }
  }
}

// A remembered token is still checked for expiry and revocation on each use,
// and a full memory starting over loses no token's validity.
TEST(SessionTokenTest, RememberedTokensExpireAndAreRevokedOnTime) {
  TokenSigner signer("secret");
  // Two tokens share a memory with room for one, so the rounds also cover a full memory.
  VerifiedTokens remembering(signer, /*capacity=*/1);
  int64_t expiry = UnixNow() + 2;
  std::string expiring = *signer.Issue(Claims(expiry));
  SimpleToken other = Claims(UnixNow() + 60);
  // Signing adds nothing random, so equal claims give equal tokens. A session id of its own keeps
  // this revocation off other tokens.
  other.SessionID = "remembered-then-revoked";
  std::string revoked = *signer.Issue(other);

  for (int round = 0; round < 2; ++round) {
    auto claims = remembering.Validate(expiring);
    ASSERT_TRUE(claims) << claims.error().text();
    EXPECT_EQ(claims->Username, "<a&b>");
    EXPECT_TRUE(remembering.Validate(revoked));
  }
  revokedSessions().Add(TokenSessionID(revoked), UnixNow() + 60, UnixNow());
  EXPECT_EQ(remembering.Validate(revoked).error().text(), "session revoked");

  // A token is refused from its expiry second on, so waking at that instant is late enough.
  std::this_thread::sleep_until(
      std::chrono::system_clock::from_time_t(std::time_t(expiry)));
  EXPECT_EQ(remembering.Validate(expiring).error().text(), "token expired");
}

TEST(SessionTokenTest, SignedGarbagePayloadFailsDecoding) {
  std::string head = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9";
  // Both payloads get a correct signature, so it is decoding that must refuse them: the first is
  // not Base64url, the second is cut-off JSON.
  for (std::string payload : {std::string("!!"), util::Base64UrlEncode("{")}) {
    std::string signed_part = head + "." + payload;
    std::string token =
        signed_part + "." +
        util::Base64UrlEncode(util::HmacSha256("secret", signed_part));
    EXPECT_FALSE(TokenSigner("secret").Validate(token)) << payload;
  }
}

TEST(SessionTokenTest, RevokedSessionIsRefusedOthersStayLive) {
  TokenSigner signer("secret");
  std::string first = *signer.Issue(Claims(UnixNow() + 60));
  SimpleToken other = Claims(UnixNow() + 60);
  other.SessionID = "another";
  std::string second = *signer.Issue(other);
  revokedSessions().Add(TokenSessionID(first), UnixNow() + 60, UnixNow());

  auto refused = signer.Validate(first);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "session revoked");
  EXPECT_TRUE(signer.Validate(second));
}

TEST(SessionTokenTest, SessionCheckNeedsIdAndFutureExpiry) {
  EXPECT_EQ(ValidateSession("", UnixNow() + 60).error().text(),
            "session expired");
  // An expiry equal to the present second is already too late.
  EXPECT_EQ(ValidateSession("x", UnixNow()).error().text(), "session expired");
  EXPECT_TRUE(ValidateSession("live-session", UnixNow() + 60));
}

TEST(RevokedSessionsTest, AddingSweepsExpiredEntries) {
  RevokedSessions sessions;
  sessions.Add("old", 100, 50);
  // Sweeps at time 200: old ran out at 100, new lasts until 300.
  sessions.Add("new", 300, 200);
  EXPECT_FALSE(sessions.Contains("old"));
  EXPECT_TRUE(sessions.Contains("new"));
  sessions.Replace({});
  EXPECT_FALSE(sessions.Contains("new"));
}

}  // namespace
}  // namespace service
