#pragma once

// JSON Schemas (draft 2020-12, the dialect of OpenAPI 3.1) of what the
// binder takes and what the writer produces, from json/type_info.h.
//
//   boost::json::value body = json::InputSchema(
//       json::TypeInfoOf<model::CreateInboundRequest>());
//   json::OutputSchemas answers("#/components/schemas/");
//   boost::json::value data = answers.Of(json::TypeInfoOf<model::Material>());
//   ... answers.named()  // the named records referred to

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <map>
#include <string>

#include "json/type_info.h"

namespace json {

// What a request body may hold: the values the binder decodes, and the
// `binding` rules the validator checks. Unknown keys are allowed (the binder
// ignores them); null is allowed where it means something, i.e. for optional
// values and lists.
boost::json::value InputSchema(const TypeInfo& type);

// What the writer produces: every key a record always writes is required,
// none other appears, optional values are null unless left out when empty.
// Records with a name are described once, in `named()`, and referred to by
// `reference_prefix` + name; two records with one name are a fault
// (std::logic_error).
class OutputSchemas {
 public:
  explicit OutputSchemas(std::string reference_prefix)
      : reference_prefix_(std::move(reference_prefix)) {}

  boost::json::value Of(const TypeInfo& type);
  const boost::json::object& named() const { return named_; }

 private:
  boost::json::value Record(const TypeInfo& record);
  boost::json::value RecordSchema(const TypeInfo& record);

  std::string reference_prefix_;
  boost::json::object named_;
  std::map<std::string, const TypeInfo*, std::less<>> owners_;
};

}  // namespace json
