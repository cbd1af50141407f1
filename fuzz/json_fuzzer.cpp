// Request bodies through the JSON parser, binder and validator. Whatever
// binds must encode to text that binds back to the same record and the same
// validation answer, and a parsed document's compact text must parse back
// to itself.

#include <boost/describe.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/binder.h"
#include "json/node.h"
#include "json/raw_message.h"
#include "json/record.h"
#include "json/validator.h"
#include "json/writer.h"
#include "model/inbound.h"
#include "model/outbound.h"
#include "property.h"
#include "test_records.h"
#include "util/decimal.h"
#include "util/time.h"

namespace fuzzrec {

struct Line {
  int64_t MaterialID = 0;
  uint32_t Count = 0;
  std::optional<util::Decimal> Price;
  std::optional<bool> Enabled;
};
BOOST_DESCRIBE_STRUCT(Line, (), (MaterialID, Count, Price, Enabled))
constexpr auto JsonRecord(const Line*) {
  return json::Record("Line", {{"MaterialID", R"(binding:"required,gt=0")"},
                               {"Price", R"(json:"price,omitempty")"}});
}

// What the records of the JSON unit tests leave out: small and unsigned
// integers, a list of optionals, a nullable list of records with rules, and
// all of it under an embedded record that has rules of its own.
struct Everything : testrec::Audit {
  std::string Name;
  std::string Code;
  int8_t Small = 0;
  uint64_t Big = 0;
  bool Flag = false;
  util::Decimal Amount;
  util::Time At;
  json::RawMessage Extra;
  std::optional<std::string> Note;
  std::optional<int64_t> CategoryID;
  std::vector<int64_t> IDs;
  std::optional<std::vector<Line>> Lines;
  std::vector<std::optional<std::string>> Tags;
  std::string Secret;
};
BOOST_DESCRIBE_STRUCT(Everything, (testrec::Audit),
                      (Name, Code, Small, Big, Flag, Amount, At, Extra, Note,
                       CategoryID, IDs, Lines, Tags, Secret))
constexpr auto JsonRecord(const Everything*) {
  return json::Record("Everything",
                      {{"Code", R"(json:"code,omitempty" binding:"required")"},
                       {"Small", R"(binding:"gt=-5")"},
                       {"CategoryID", R"(binding:"required,gt=0")"},
                       {"Note", R"(json:"remark,omitempty")"},
                       {"Lines", R"(binding:"required,min=2")"},
                       {"Secret", R"(json:"-")"}});
}

}  // namespace fuzzrec

namespace {

std::string ValidationAnswer(const auto& record) {
  util::Status valid = json::Validate(record);
  return valid ? std::string() : valid.error().text();
}

template <typename T>
void RoundTrip(std::string_view body) {
  T first;
  if (!json::Decode(body, first)) return;
  std::string encoded = json::Encode(first);
  T second;
  fuzz::Require(json::Decode(encoded, second).has_value(),
                "an encoded record decodes");
  fuzz::Require(json::Encode(second) == encoded,
                "an encoded record decodes to itself");
  fuzz::Require(ValidationAnswer(first) == ValidationAnswer(second),
                "a decoded copy validates alike");
}

void CompactRoundTrip(std::string_view body) {
  json::ParseLimits limits;
  auto document = json::detail::ParseFirstValue(body, limits);
  if (!document) return;
  std::string compact;
  json::detail::AppendCompact(compact, document->root());
  auto again = json::detail::ParseFirstValue(compact, limits);
  fuzz::Require(again.has_value(), "compact text parses");
  std::string recompact;
  json::detail::AppendCompact(recompact, again->root());
  fuzz::Require(recompact == compact, "compact text is a fixed point");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body = fuzz::Text(data, size);
  CompactRoundTrip(body);
  RoundTrip<fuzzrec::Everything>(body);
  RoundTrip<model::CreateInboundRequest>(body);
  RoundTrip<model::CreateOutboundRequest>(body);
  RoundTrip<testrec::User>(body);
  RoundTrip<testrec::Sparse>(body);
  RoundTrip<testrec::AuditedChange>(body);
  RoundTrip<testrec::MaterialRequest>(body);
  return 0;
}
