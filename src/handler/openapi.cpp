/*
 * Builds the OpenAPI document from the registered routes and lists those lacking a description.
 * For each route under /api, Operation combines what the middleware chain implies with what the
 * RouteDoc adds, and refers by name to parameters, failures and the security scheme that
 * Components defines. One OutputSchemas collector is passed through all routes, so its named
 * schemas are complete only after the last one and are added to the components then. The names
 * used in references must match the keys in Components, since nothing checks them.
 */
#include "handler/openapi.h"

#include <algorithm>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <cctype>
#include <set>
#include <stdexcept>
#include <string_view>

#include "handler/described_group.h"
#include "handler/route_doc.h"
#include "json/schema.h"
#include "middleware/auth.h"
#include "middleware/organization.h"
#include "middleware/rate_limiter.h"
#include "model/inventory.h"
#include "model/spreadsheet_import.h"

namespace handler {
namespace {

namespace bj = boost::json;

// Names the scheme in Components and in each operation's `security`; both must use the same key or
// the requirement points at nothing.
constexpr std::string_view kBearer = "bearerAuth";

// One row serves two places: Components files the response under `name`, and Operation finds the
// row by `status` to refer to it.
struct Failure {
  int status;
  std::string_view name;  // under components/responses
  std::string_view description;
};

// Every status that FailuresOf can yield needs a row here, including those a RouteDoc lists in
// `errors`. 413 has none because TooLarge writes it for each route with that route's limit.
constexpr Failure kFailures[] = {
    {400, "BadRequest",
     "Refused before anything changed: a body, parameter or header that does "
     "not pass its rules, or a change the data does not allow; the message "
     "says why."},
    {401, "Unauthorized",
     "No valid session: the Authorization header is missing or not "
     "\"Bearer <token>\", or the token is invalid, expired or signed out, or "
     "its user was deleted; the routes that review requests answer \"admin "
     "only\" to users who are no super administrator."},
    {403, "Forbidden",
     "Signed in but not allowed: the organization is not one the user may "
     "act in, or the route is for super administrators."},
    {404, "NotFound",
     "What the path names does not exist (in the organization)."},
    {409, "Conflict",
     "The request conflicts with what is stored (for example the "
     "organization's warehouse is not usable, or a request with the same "
     "Idempotency-Key is still running); the message says how."},
    {422, "UnprocessableContent",
     "The Idempotency-Key was used before with another method, path or "
     "body."},
    {429, "TooManyRequests",
     "Too many failed sign-ins from this address; try again later."},
    {500, "InternalError",
     "The request failed on the server; the message says why."},
    {503, "ServiceUnavailable",
     "The server is busy (too many waiting requests, or no database "
     "connection to be had): \"服务繁忙，请稍后重试\"."},
};

// The reference points into the constant table and so stays valid. A status without a row throws,
// which stops the whole document from being built instead of leaving a dangling reference in it.
const Failure& FailureOf(int status) {
  for (const Failure& failure : kFailures) {
    if (failure.status == status) return failure;
  }
  throw std::logic_error("no description of the failure status " +
                         std::to_string(status));
}

// The slash in the prefix matters: "/api/stock" counts, "/apiary" does not.
bool IsApiPath(std::string_view pattern) {
  return pattern == "/api" || pattern.starts_with("/api/");
}

bool Runs(const http::RouteDescription& route, std::string_view middleware) {
  return std::ranges::find(route.chain, middleware) != route.chain.end();
}

// "/api/stock/:materialId" -> "/api/stock/{materialId}", naming the
// parameters in `parameters`.
std::string TemplatePath(std::string_view pattern,
                         std::vector<std::string>& parameters) {
  std::string path;
  // Starts behind the leading slash. For "/api/stock/:materialId", 22 characters long, the
  // segments begin at 1, 5 and 11; the last search finds no slash, so `end` becomes 22, `start`
  // 23, and the loop stops. With `<=` a trailing slash yields one empty last segment and is kept
  // in the result.
  size_t start = 1;
  while (start <= pattern.size()) {
    size_t end = std::min(pattern.find('/', start), pattern.size());
    std::string_view segment = pattern.substr(start, end - start);
    path += '/';
    if (segment.starts_with(':') || segment.starts_with('*')) {
      // Stored without its ':' or '*', in path order; Operation lists the path parameters from
      // these names.
      parameters.emplace_back(segment.substr(1));
      path += '{' + parameters.back() + '}';
    } else {
      path += segment;
    }
    start = end + 1;
  }
  return path;
}

// The area a route belongs to: its own, or the segment after /api.
std::string TagOf(const http::RouteDescription& route, const RouteDoc* doc) {
  if (doc && !doc->tag.empty()) return std::string(doc->tag);
  std::string_view pattern = route.pattern;
  // 5 is the length of "/api/". "/api/stock/:materialId" leaves "stock/:materialId" and gives the
  // tag "stock"; for "/api" the minimum keeps the cut within the text, the rest is empty and the
  // tag falls back to "api".
  std::string_view rest = pattern.substr(std::min(pattern.size(), size_t{5}));
  std::string_view tag = rest.substr(0, rest.find('/'));
  return std::string(tag.empty() ? "api" : tag);
}

// Describes a success: `code` is fixed at 0, and `data` is required even where it can only be
// null.
bj::object Envelope(bj::value data) {
  return {{"type", "object"},
          {"required", bj::array{"code", "message", "data"}},
          {"additionalProperties", false},
          {"properties", bj::object{{"code", bj::object{{"const", 0}}},
                                    {"message", bj::object{{"type", "string"}}},
                                    {"data", std::move(data)}}}};
}

// The envelope of a failure, with `code` fixed to the HTTP status. `data` is null unless the
// caller passes a schema, as Operation does for a refused import.
bj::object FailureResponse(const Failure& failure,
                           bj::value data = bj::object{{"type", "null"}}) {
  bj::object schema{
      {"type", "object"},
      {"required", bj::array{"code", "message", "data"}},
      {"additionalProperties", false},
      {"properties", bj::object{{"code", bj::object{{"const", failure.status}}},
                                {"message", bj::object{{"type", "string"}}},
                                {"data", std::move(data)}}}};
  return {{"description", failure.description},
          {"content", bj::object{{"application/json",
                                  bj::object{{"schema", std::move(schema)}}}}}};
}

// Holds what operations refer to by name. The "schemas" section is not here: OpenApiDocument adds
// it once all routes have been described.
bj::object Components() {
  bj::object responses;
  for (const Failure& failure : kFailures) {
    responses[failure.name] = FailureResponse(failure);
  }
  bj::object organization{
      {"name", "X-Organization-ID"},
      {"in", "header"},
      {"required", true},
      {"description",
       "The organization the request acts in: one the user is a member of, "
       "or any active one for a super administrator. Digits only."},
      {"schema",
       bj::object{{"type", "integer"}, {"format", "int64"}, {"minimum", 1}}}};
  bj::object idempotency{
      {"name", "Idempotency-Key"},
      {"in", "header"},
      {"required", false},
      {"description",
       "1 to 255 visible ASCII characters, bare or as a quoted string. A "
       "repeat by the same user in the same organization within 24 hours "
       "books nothing and gets the first answer again; the same key with "
       "another request answers 422."},
      {"schema", bj::object{{"type", "string"}, {"minLength", 1}}}};
  bj::object bearer{
      {"type", "http"},
      {"scheme", "bearer"},
      {"description",
       "The token POST /api/auth/login answers with, until it expires or "
       "POST /api/auth/logout ends it."}};
  return {
      {"responses", std::move(responses)},
      {"parameters", bj::object{{"OrganizationID", std::move(organization)},
                                {"IdempotencyKey", std::move(idempotency)}}},
      {"securitySchemes", bj::object{{kBearer, std::move(bearer)}}}};
}

// Does not check that the target exists; a misspelt section or name would give a document with a
// reference that leads nowhere.
bj::value Reference(std::string_view section, std::string_view name) {
  return bj::object{{"$ref", "#/components/" + std::string(section) + "/" +
                                 std::string(name)}};
}

bj::object QueryParameterObject(const QueryParameter& parameter) {
  bool integer = parameter.type == QueryParameter::Type::kInteger;
  bj::object schema{{"type", integer ? "integer" : "string"}};
  if (integer) schema["format"] = "int64";
  if (!parameter.values.empty()) {
    bj::array values;
    for (std::string_view value : parameter.values) values.emplace_back(value);
    schema["enum"] = std::move(values);
  }
  if (parameter.minimum) schema["minimum"] = *parameter.minimum;
  if (parameter.maximum) schema["maximum"] = *parameter.maximum;
  if (!parameter.fallback.empty()) {
    // The fallback is kept as text, so an integer parameter's "20" has to become the number 20 to
    // agree with its declared type. A text that does not start with a number makes std::stoll
    // throw and ends the build.
    if (integer) {
      schema["default"] = std::stoll(parameter.fallback);
    } else {
      schema["default"] = parameter.fallback;
    }
  }
  bj::object object{{"name", parameter.name},
                    {"in", "query"},
                    {"required", parameter.required},
                    {"schema", std::move(schema)}};
  if (!parameter.description.empty()) {
    object["description"] = parameter.description;
  }
  return object;
}

// What bindLines checks beyond the record's rules.
void AddLineLimits(bj::value& schema) {
  // Boost.JSON's throwing at_pointer is used, so a record marked `order_lines` must have an
  // `items` array whose elements declare `quantity` inline. Renaming either field breaks the
  // building of the document, not just the limit.
  schema.at_pointer("/properties/items").as_object()["maxItems"] =
      model::kMaxOrderLines;
  schema.at_pointer("/properties/items/items/properties/quantity")
      .as_object()["maximum"] = model::kMaxLineQuantity;
}

// A limit of 0 means the route sets none of its own, so the server's is described. The answer is
// plain text and not the envelope, which keeps it out of the shared failures.
bj::object TooLarge(uint64_t body_limit) {
  std::string description =
      body_limit == 0
          ? std::string(
                "The body is larger than the server's limit "
                "(HTTP_BODY_LIMIT, 1 MiB by default); refused before "
                "it is read.")
          : "The body is larger than " + std::to_string(body_limit) +
                " bytes; refused before it is read.";
  return {
      {"description", std::move(description)},
      {"content",
       bj::object{{"text/plain",
                   bj::object{{"schema", bj::object{{"type", "string"}}}}}}}};
}

bj::object RequestBodyObject(const RequestBody& body) {
  // A file upload takes precedence: the record is not looked at when `form_file` is set. Past this
  // branch the record is dereferenced, so callers must make sure that one of the two is present.
  if (!body.form_file.empty()) {
    std::string field(body.form_file);
    bj::object form{
        {"type", "object"},
        {"required", bj::array{field}},
        {"properties", bj::object{{field, bj::object{{"type", "string"},
                                                     {"format", "binary"}}}}}};
    return {{"required", true},
            {"content", bj::object{{"multipart/form-data",
                                    bj::object{{"schema", std::move(form)}}}}}};
  }
  bj::value schema = json::InputSchema(*body.record);
  // The limits go into this request's own copy of the schema, so another route with the same
  // record is not affected.
  if (body.order_lines) AddLineLimits(schema);
  if (body.sheet_rows) {
    schema.at_pointer("/properties/rows").as_object()["maxItems"] =
        model::kMaxImportRows;
  }
  bj::object object{
      {"required", !body.optional},
      {"content", bj::object{{"application/json",
                              bj::object{{"schema", std::move(schema)}}}}}};
  if (body.optional) {
    object["description"] =
        "May be left out; a body that does not decode counts as none.";
  }
  return object;
}

bj::object SuccessResponse(const Answer& answer, json::OutputSchemas& schemas) {
  std::string_view media = "application/json";
  bj::value schema;
  // Without data the two JSON forms differ: an envelope states that `data` is null, while plain
  // JSON gets the empty schema, which accepts any value.
  switch (answer.form) {
    case Answer::Form::kEnvelope:
      schema = Envelope(answer.data ? schemas.Of(*answer.data)
                                    : bj::object{{"type", "null"}});
      break;
    case Answer::Form::kJson:
      schema = answer.data ? schemas.Of(*answer.data) : bj::object{};
      break;
    case Answer::Form::kHtml:
      media = "text/html";
      schema = bj::object{{"type", "string"}};
      break;
  }
  return {{"description", answer.status == 201 ? "Created" : "Success"},
          {"content", bj::object{{media, bj::object{{"schema", schema}}}}}};
}

// The failures a route can answer: what its chain checks, then what its
// parameters, body and handler add.
std::set<int> FailuresOf(const http::RouteDescription& route,
                         const RouteDoc* doc, bool has_path_parameters) {
  // A set, since several sources name the same status. Sign-in, organization and a path id on an
  // envelope route together give 400, 401, 403, 500 and 503, each once and in ascending order.
  std::set<int> failures;
  if (Runs(route, middleware::kAuthMiddlewareName)) failures.insert({401, 500});
  if (Runs(route, middleware::kOrganizationMiddlewareName)) {
    failures.insert({400, 403, 500});
  }
  if (Runs(route, middleware::kAdminOnlyName)) failures.insert({401, 403});
  if (Runs(route, middleware::kRateLimitMiddlewareName)) failures.insert(429);
  // Handlers parse their path ids.
  if (has_path_parameters) failures.insert(400);
  // A route without a doc is counted among the envelope routes, so it lists 500 and 503 as well.
  if (!doc || doc->answer.form == Answer::Form::kEnvelope) {
    failures.insert({500, 503});
  }
  if (!doc) return failures;
  // An optional body adds no 400, because one that does not decode counts as none.
  if ((doc->body.record && !doc->body.optional) ||
      !doc->body.form_file.empty()) {
    failures.insert(400);
  }
  if (std::ranges::any_of(doc->query, &QueryParameter::HasRule)) {
    failures.insert(400);
  }
  if (doc->idempotency_key) failures.insert({400, 409, 422});
  failures.insert(doc->errors.begin(), doc->errors.end());
  return failures;
}

// Describes one route in the order parameters, body, answers, security. A null `doc` is allowed:
// the summary then becomes method and pattern, the answer a default one, and the operation is
// marked. Describing answers also feeds `schemas`, so the call has an effect beyond its result.
bj::object Operation(const http::RouteDescription& route, const RouteDoc* doc,
                     json::OutputSchemas& schemas) {
  bj::object operation{{"tags", bj::array{TagOf(route, doc)}}};
  if (doc) {
    operation["summary"] = doc->summary;
    if (!doc->description.empty()) operation["description"] = doc->description;
    operation["operationId"] = doc->operation;
  } else {
    operation["summary"] = route.method + " " + route.pattern;
  }

  std::vector<std::string> path_parameters;
  // Called only for the names it collects; the templated path itself becomes a key in
  // OpenApiDocument.
  TemplatePath(route.pattern, path_parameters);
  bj::array parameters;
  for (const std::string& name : path_parameters) {
    parameters.push_back(bj::object{
        {"name", name},
        {"in", "path"},
        {"required", true},
        {"schema", bj::object{{"type", "integer"}, {"format", "int64"}}}});
  }
  if (Runs(route, middleware::kOrganizationMiddlewareName)) {
    parameters.push_back(Reference("parameters", "OrganizationID"));
  }
  if (doc && doc->idempotency_key) {
    parameters.push_back(Reference("parameters", "IdempotencyKey"));
  }
  if (doc) {
    for (const QueryParameter& query : doc->query) {
      parameters.push_back(QueryParameterObject(query));
    }
  }
  if (!parameters.empty()) operation["parameters"] = std::move(parameters);

  bool has_body = doc && (doc->body.record || !doc->body.form_file.empty());
  if (has_body) operation["requestBody"] = RequestBodyObject(doc->body);

  bj::object responses;
  Answer success = doc ? doc->answer : Answer{};
  responses[std::to_string(success.status)] = SuccessResponse(success, schemas);
  if (doc) {
    // Each further success repeats the main answer under another status. The material import, with
    // 201 and an extra 200, gets two entries with the same schema, described as "Created" and
    // "Success".
    for (int status : doc->also_success) {
      Answer also = success;
      also.status = status;
      responses[std::to_string(status)] = SuccessResponse(also, schemas);
    }
  }
  for (int status : FailuresOf(route, doc, !path_parameters.empty())) {
    responses[std::to_string(status)] =
        Reference("responses", FailureOf(status).name);
  }
  // Has to follow the loop above, which has already written the shared reference under "400"; this
  // replaces it.
  if (doc && doc->refusal) {
    // A refused body's findings, or null for a body that does not bind.
    responses["400"] = FailureResponse(
        FailureOf(400),
        bj::object{{"anyOf", bj::array{bj::object{{"type", "null"}},
                                       schemas.Of(*doc->refusal)}}});
  }
  // Every body is bounded, by the route's own limit or the server's.
  if (has_body) responses["413"] = TooLarge(route.body_limit);
  operation["responses"] = std::move(responses);

  // The empty inner list says that no scopes are asked for. On public routes an empty outer list
  // states outright that no sign-in is needed.
  if (Runs(route, middleware::kAuthMiddlewareName)) {
    operation["security"] = bj::array{bj::object{{kBearer, bj::array{}}}};
  } else {
    operation["security"] = bj::array{};
  }
  if (!doc) operation["x-undescribed"] = true;
  return operation;
}

// OpenAPI wants lower-case method keys, "get" for "GET". The lambda takes unsigned char because
// std::tolower is undefined for negative values other than EOF.
std::string Lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  return text;
}

constexpr std::string_view kIntroduction =
    "The JSON API of the warehouse material management server. Every answer "
    "but the health checks comes in one envelope: {\"code\":0,\"message\":"
    "...,\"data\":...} on success, and on failure `code` equal to the HTTP "
    "status with `data` null. Sign in with POST /api/auth/login and send the "
    "token as `Authorization: Bearer <token>`; organization-scoped routes "
    "also take the organization in the header X-Organization-ID. Request "
    "bodies are JSON; keys match regardless of ASCII case and unknown keys "
    "are ignored. Exact decimals are written as strings in plain notation "
    "and taken as numbers or strings; times are RFC 3339 in UTC.";

}  // namespace

// Walks the routes once, filling paths, tags and the schema collector together, and assembles the
// document afterwards. An exception from a helper, such as FailureOf's for an unknown status,
// passes through to the caller.
std::string OpenApiDocument(const std::vector<http::RouteDescription>& routes) {
  json::OutputSchemas schemas("#/components/schemas/");
  bj::object paths;
  bj::array tags;
  std::set<std::string> tagged;
  for (const http::RouteDescription& route : routes) {
    if (!IsApiPath(route.pattern)) continue;
    std::vector<std::string> ignored;
    // Routes that differ only in method share one path item. The first creates it as null, which
    // the next line turns into an object; later ones add their method beside the others.
    bj::value& item = paths[TemplatePath(route.pattern, ignored)];
    if (!item.is_object()) item.emplace_object();
    item.as_object()[Lower(route.method)] =
        Operation(route, DocOf(route), schemas);
    // insert reports whether the tag is new, so each is listed once, in the order the routes first
    // bring it up.
    if (std::string tag = TagOf(route, DocOf(route));
        tagged.insert(tag).second) {
      tags.push_back(bj::object{{"name", tag}});
    }
  }
  bj::object components = Components();
  // Must stay behind the loop: the schemas are collected while the operations are built, and
  // reading them earlier would leave references without targets.
  components["schemas"] = schemas.named();
  bj::object document{
      {"openapi", "3.1.0"},
      {"info", bj::object{{"title", "Warehouse material management API"},
                          {"version", "1.0.0"},
                          {"description", kIntroduction}}},
      {"tags", std::move(tags)},
      {"paths", std::move(paths)},
      {"components", std::move(components)}};
  return bj::serialize(document);
}

std::vector<std::string> UndescribedRoutes(
    const std::vector<http::RouteDescription>& routes) {
  std::vector<std::string> undescribed;
  for (const http::RouteDescription& route : routes) {
    // The same test that makes Operation write "x-undescribed", so this list and the marks in the
    // document agree; it is empty when every /api route has a doc.
    if (IsApiPath(route.pattern) && !DocOf(route)) {
      undescribed.push_back(route.method + " " + route.pattern);
    }
  }
  return undescribed;
}

}  // namespace handler
