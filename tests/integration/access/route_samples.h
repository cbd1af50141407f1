#pragma once

// How to fill in a request for each API route: which of an organization's
// rows its path parameters name, and what body and query it carries. The
// access matrix walks the server's route table and looks every route up
// here; a route without an entry fails the matrix instead of being skipped.

#include <boost/json.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace accesstest {

// One organization's rows that requests point at, made through the API.
struct OrganizationRows {
  int64_t organization = 0;
  // Text in every name and code of the organization's rows, so that an
  // answer carrying any of them is recognised.
  std::string marker;
  int64_t member = 0;  // a user who belongs to the organization only
  int64_t role = 0;    // the member's role
  int64_t category = 0;
  int64_t subcategory = 0;
  int64_t unit = 0;
  int64_t code_rule = 0;
  int64_t partner = 0;
  int64_t warehouse = 0;
  int64_t location = 0;
  int64_t material = 0;
  int64_t inbound = 0;
  int64_t outbound = 0;
  int64_t application = 0;  // pending, filed by the member
};

// Who a route is for: what its chain must check before the handler runs.
enum class Access {
  kOpen,                // no token
  kSignedIn,            // a valid token
  kMember,              // a token and an organization the user may act in
  kAdministrator,       // a super administrator's token
  kMemberAdministrator  // both of the last two
};

struct RouteSample {
  Access access = Access::kMember;
  // Path parameter -> the row it names.
  std::map<std::string, int64_t OrganizationRows::*> params;
  // Appended to the path ("?..."); may point at rows too.
  std::function<std::string(const OrganizationRows&)> query;
  // JSON body over the given rows; none when unset.
  std::function<boost::json::value(const OrganizationRows&)> body;
  // A multipart body instead of JSON.
  bool multipart = false;
  // The handler itself admits administrators only, answering others with
  // this status and message.
  int handler_admin_status = 0;
  std::string handler_admin_message;
  // The request ends the session of the token that makes it.
  bool ends_session = false;
};

// Keyed by "METHOD /pattern" as the route table lists the route.
const std::map<std::string, RouteSample>& RouteSamples();

// The multipart body of an upload sample and its content type.
std::string MultipartBody();
std::string MultipartContentType();

}  // namespace accesstest
