// Session tokens. The input, signed with the key as the server signs (as the
// claims JSON, or as raw "header.payload" text when it holds a dot), must
// either fail or give claims that have not expired, that a token issued anew
// carries unchanged, and that fail once revoked. Any change to a signature,
// and the input itself unsigned, must fail.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/writer.h"
#include "property.h"
#include "service/revoked_sessions.h"
#include "service/session_token.h"
#include "util/crypto.h"
#include "util/time.h"

namespace {

constexpr std::string_view kSecret = "fuzzing-secret";
// base64url of {"alg":"HS256","typ":"JWT"}.
constexpr std::string_view kHeader = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9";

std::string Signed(std::string_view header_and_payload) {
  return std::string(header_and_payload) + "." +
         util::Base64UrlEncode(util::HmacSha256(kSecret, header_and_payload));
}

void CheckValidClaims(const service::TokenSigner& signer,
                      const std::string& token,
                      const service::SimpleToken& claims) {
  int64_t now = util::Time::Now().UnixSeconds();
  fuzz::Require(claims.Exp > now, "accepted claims have not expired");

  auto reissued = signer.Issue(claims);
  fuzz::Require(reissued.has_value(), "accepted claims can be issued");
  auto again = signer.Validate(*reissued);
  fuzz::Require(again && json::Encode(*again) == json::Encode(claims),
                "a token issued anew carries the same claims");

  service::revokedSessions().Add(service::TokenSessionID(token), claims.Exp,
                                 now);
  auto revoked = signer.Validate(token);
  fuzz::Require(!revoked && revoked.error().Is(service::ErrSessionRevoked),
                "a revoked session fails");
  service::revokedSessions().Replace({});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const service::TokenSigner signer{std::string(kSecret)};
  std::string_view input = fuzz::Text(data, size);
  fuzz::Require(!signer.Validate(input), "an unsigned input fails");

  std::string token =
      input.find('.') != std::string_view::npos
          ? Signed(input)
          : Signed(std::string(kHeader) + "." + util::Base64UrlEncode(input));
  auto claims = signer.Validate(token);
  if (claims) CheckValidClaims(signer, token, *claims);

  std::string tampered = token;
  tampered.back() = tampered.back() == 'A' ? 'B' : 'A';
  auto refused = signer.Validate(tampered);
  fuzz::Require(!refused, "a changed signature fails");
  return 0;
}
