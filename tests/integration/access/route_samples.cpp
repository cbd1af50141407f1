/*
 * Builds a table of example requests, keyed by method and route pattern, that can be filled in
 * with the rows of whichever organization a caller passes. Small helpers each take a RouteSample
 * by value, set a part of it and return it, so they nest into one expression per route. Row ids
 * stay open as pointers to members of OrganizationRows, and bodies and queries as functions over
 * it, so nothing is tied to one organization while the table is built. RouteSamples fills the
 * table first and sets the access level of the listed routes afterwards, because that step looks
 * up existing keys. The multipart helpers at the end supply a fixed upload body and its matching
 * header.
 */
#include "route_samples.h"

#include <atomic>

namespace accesstest {
namespace {

namespace json = boost::json;
using Rows = OrganizationRows;

// Codes of rows a request creates. They never carry an organization's
// marker: a row made in one organization from another's sample must not
// look like the other's data.
std::string Fresh(const std::string& stem) {
  // One counter serves all stems, so codes differ within a process even across kinds: starting
  // from 0, Fresh("M") gives ACXM1 and a following Fresh("U") gives ACXU2. It restarts with the
  // process, so codes can repeat against a database kept from an earlier run. The atomic keeps
  // calls from several threads distinct.
  static std::atomic<int> counter{0};
  return "ACX" + stem + std::to_string(++counter);
}

// A one-line item list, shared by the inbound, outbound and application bodies. The material comes
// from the rows passed in, so the caller decides whose material the request names.
json::array Lines(const Rows& r) {
  return {json::object{{"material_id", r.material}, {"quantity", 1}}};
}

// Fresh runs twice, so code and name carry different numbers, such as ACXO1 and nACXO2.
json::value Named(const std::string& stem) {
  return json::object{{"code", Fresh(stem)}, {"name", "n" + Fresh(stem)}};
}

RouteSample Read() { return {}; }

// `name` must be the placeholder of the route pattern without its colon. `row` says which id to
// take, not its value; that is read later from a Rows object, so one sample works for different
// organizations.
RouteSample Param(const std::string& name, int64_t Rows::*row) {
  RouteSample sample;
  sample.params[name] = row;
  return sample;
}

// The body is stored as a function, not as JSON. The table is built once, so a stored value would
// repeat the same Fresh codes in each request, while a function makes new ones on each call.
RouteSample WithBody(RouteSample sample,
                     std::function<json::value(const Rows&)> body) {
  sample.body = std::move(body);
  return sample;
}

RouteSample For(Access access, RouteSample sample) {
  sample.access = access;
  return sample;
}

// Records the refusal expected from the handler and leaves `access` as it was. The application
// routes that use it are in none of the access lists at the end of RouteSamples.
RouteSample AdminInHandler(RouteSample sample) {
  sample.handler_admin_status = 401;
  sample.handler_admin_message = "admin only";
  return sample;
}

// Has the same signature as OutboundBody, which lets the loop over both order kinds choose between
// them with a conditional expression.
json::value InboundBody(const Rows& r) {
  return json::object{{"handler", "h"}, {"supplier", "s"}, {"items", Lines(r)}};
}

json::value OutboundBody(const Rows& r) {
  return json::object{{"receiver", "r"}, {"items", Lines(r)}};
}

// Places the category under r.category. The update sample therefore targets r.subcategory, since
// sending this body to r.category would name it as its own parent.
json::value CategoryBody(const Rows& r) {
  return json::object{
      {"code", Fresh("C")}, {"name", "n"}, {"parent_id", r.category}};
}

// Uses the subcategory, the same one the material samples and the code-rules/next query name.
json::value RuleBody(const Rows& r) {
  return json::object{{"category_id", r.subcategory},
                      {"prefix", Fresh("P")},
                      {"sequence_length", 4}};
}

// Ignores the rows but must accept them to fit the function type WithBody takes.
json::value PartnerBody(const Rows&) {
  return json::object{{"partner_code", Fresh("BP")},
                      {"legal_name", "l"},
                      {"is_supplier", true}};
}

// The user belongs to a single organization, which is also the default one, so both fields follow
// the rows passed in. Braces around r.role make an array holding that id; parentheses would take
// the number as an element count.
json::value UserBody(const Rows& r) {
  return json::object{{"username", Fresh("u")},
                      {"password", "pw-1"},
                      {"role_ids", json::array{r.role}},
                      {"organization_ids", json::array{r.organization}},
                      {"default_organization_id", r.organization}};
}

}  // namespace

const std::map<std::string, RouteSample>& RouteSamples() {
  // The lambda runs once, on the first call, and the language makes that initialization
  // thread-safe. Later calls return the same map, so references to its samples stay valid until
  // the program's static objects are destroyed.
  static const std::map<std::string, RouteSample> samples = [] {
    std::map<std::string, RouteSample> s;
    // Has no body function; the multipart flag marks it as a request whose body is not JSON.
    RouteSample upload = For(Access::kSignedIn, Read());
    upload.multipart = true;
    s["POST /api/upload"] = upload;
    s["POST /api/auth/login"] =
        For(Access::kOpen, WithBody(Read(), [](const Rows&) {
              return json::object{{"username", "nobody"}, {"password", "x"}};
            }));

    s["GET /api/logs"] = Read();
    // The query is built from the rows at call time: a material with id 42 gives ?material_id=42.
    s["GET /api/logs"].query = [](const Rows& r) {
      return "?material_id=" + std::to_string(r.material);
    };
    s["GET /api/logs/materials/:materialId"] =
        Param("materialId", &Rows::material);

    s["GET /api/materials"] = Read();
    // The marker goes into the URL unescaped, so it must hold only characters that are valid in a
    // query.
    s["GET /api/materials"].query = [](const Rows& r) {
      return "?status=all&search=" + r.marker;
    };
    s["GET /api/materials/:id"] = Param("id", &Rows::material);
    s["POST /api/materials"] = WithBody(Read(), [](const Rows& r) {
      return json::object{{"material_code", Fresh("M")},
                          {"name", "n"},
                          {"category_id", r.subcategory},
                          {"base_unit_id", r.unit}};
    });
    s["PUT /api/materials/:id"] =
        WithBody(Param("id", &Rows::material), [](const Rows& r) {
          return json::object{{"name", "renamed"},
                              {"category_id", r.subcategory},
                              {"base_unit_id", r.unit}};
        });
    s["POST /api/materials/:id/obsolete"] = Param("id", &Rows::material);
    s["POST /api/materials/:id/restore"] = Param("id", &Rows::material);
    // Sheets name categories, units and materials by their codes.
    s["POST /api/materials/import"] = WithBody(Read(), [](const Rows& r) {
      return json::object{
          {"rows", json::array{json::object{{"material_code", Fresh("M")},
                                            {"name", "n"},
                                            {"category_code", r.marker + "SUB"},
                                            {"unit_code", r.marker + "U"}}}}};
    });
    // Names an existing material by code, such as AX0001 for marker AX, so it depends on the same
    // naming of the set-up rows.
    s["POST /api/inbound/opening"] = WithBody(Read(), [](const Rows& r) {
      return json::object{{"rows", json::array{json::object{
                                       {"material_code", r.marker + "0001"},
                                       {"quantity", 1}}}}};
    });

    // Both order kinds have the same six routes and differ in path, body and row. For inbound, the
    // pass adds keys such as DELETE /api/inbound/:id, which takes its id from Rows::inbound.
    // `order` is a std::string so that == compares text and + joins it.
    for (std::string order : {"inbound", "outbound"}) {
      auto body = order == "inbound" ? InboundBody : OutboundBody;
      int64_t Rows::*row =
          order == "inbound" ? &Rows::inbound : &Rows::outbound;
      std::string base = "/api/" + order;
      s["GET " + base] = Read();
      s["GET " + base + "/:id"] = Param("id", row);
      s["POST " + base] = WithBody(Read(), body);
      s["PUT " + base + "/:id"] = WithBody(Param("id", row), body);
      s["DELETE " + base + "/:id"] = Param("id", row);
      s["GET " + base + "/materials/:materialId"] =
          Param("materialId", &Rows::material);
    }

    s["GET /api/stock"] = Read();
    s["GET /api/stock"].query = [](const Rows& r) {
      return "?search=" + r.marker;
    };
    s["GET /api/stock/warning"] = Read();
    s["GET /api/stock/logs"] = Read();
    s["GET /api/stock/logs/:materialId"] = Param("materialId", &Rows::material);
    s["PUT /api/stock/:materialId/warning"] =
        WithBody(Param("materialId", &Rows::material), [](const Rows&) {
          return json::object{{"warning_stock", 99}, {"enabled", true}};
        });
    s["GET /api/stock/:materialId/details"] =
        Param("materialId", &Rows::material);
    s["GET /api/stock/:materialId"] = Param("materialId", &Rows::material);
    s["GET /api/dashboard"] = Read();

    s["GET /api/users"] = Read();
    s["POST /api/users"] = WithBody(Read(), UserBody);
    s["PUT /api/users/:id"] =
        WithBody(Param("id", &Rows::member), [](const Rows& r) {
          return json::object{{"role_ids", json::array{r.role}}};
        });
    s["DELETE /api/users/:id"] = Param("id", &Rows::member);
    s["GET /api/organizations"] = Read();
    s["POST /api/organizations"] =
        WithBody(Read(), [](const Rows&) { return Named("O"); });
    s["PUT /api/organizations/:id"] =
        WithBody(Param("id", &Rows::organization), [](const Rows&) {
          return json::object{{"name", "n"}};
        });
    s["GET /api/roles"] = Read();
    s["PUT /api/roles/:id"] =
        WithBody(Param("id", &Rows::role), [](const Rows&) {
          return json::object{{"name", "n"}};
        });
    s["GET /api/permissions"] = Read();

    s["GET /api/material-categories"] = Read();
    s["POST /api/material-categories"] = WithBody(Read(), CategoryBody);
    s["PUT /api/material-categories/:id"] =
        WithBody(Param("id", &Rows::subcategory), CategoryBody);
    s["GET /api/units"] = Read();
    s["POST /api/units"] =
        WithBody(Read(), [](const Rows&) { return Named("U"); });
    s["PUT /api/units/:id"] = WithBody(Param("id", &Rows::unit),
                                       [](const Rows&) { return Named("U"); });
    s["GET /api/code-rules"] = Read();
    s["POST /api/code-rules"] = WithBody(Read(), RuleBody);
    s["PUT /api/code-rules/:id"] =
        WithBody(Param("id", &Rows::code_rule), RuleBody);
    s["GET /api/code-rules/next"] = Read();
    s["GET /api/code-rules/next"].query = [](const Rows& r) {
      return "?category_id=" + std::to_string(r.subcategory);
    };
    s["GET /api/partners"] = Read();
    s["POST /api/partners"] = WithBody(Read(), PartnerBody);
    s["PUT /api/partners/:id"] =
        WithBody(Param("id", &Rows::partner), PartnerBody);
    s["GET /api/warehouses"] = Read();
    s["POST /api/warehouses"] =
        WithBody(Read(), [](const Rows&) { return Named("W"); });
    s["PUT /api/warehouses/:id"] = WithBody(
        Param("id", &Rows::warehouse), [](const Rows&) { return Named("W"); });
    s["POST /api/warehouses/:id/locations"] = WithBody(
        Param("id", &Rows::warehouse), [](const Rows&) { return Named("L"); });
    // Param fills one placeholder, so the second is added by hand. Both ids come from the same
    // Rows object.
    RouteSample location = WithBody(Param("id", &Rows::warehouse),
                                    [](const Rows&) { return Named("L"); });
    location.params["locationId"] = &Rows::location;
    s["PUT /api/warehouses/:id/locations/:locationId"] = location;

    s["POST /api/applications"] = WithBody(Read(), [](const Rows& r) {
      return json::object{{"purpose", "p"}, {"items", Lines(r)}};
    });
    s["GET /api/applications/my"] = Read();
    s["POST /api/applications/:id/cancel"] = Param("id", &Rows::application);
    s["GET /api/applications"] = AdminInHandler(Read());
    s["POST /api/applications/:id/approve"] = AdminInHandler(
        WithBody(Param("id", &Rows::application), [](const Rows&) {
          return json::object{{"auto_outbound", true}};
        }));
    s["POST /api/applications/:id/reject"] = AdminInHandler(
        WithBody(Param("id", &Rows::application), [](const Rows&) {
          return json::object{{"reason", "no"}};
        }));

    s["GET /api/auth/organizations"] = Read();
    s["POST /api/auth/organization-context"] =
        WithBody(Read(), [](const Rows& r) {
          return json::object{{"organization_id", r.organization}};
        });
    s["GET /api/auth/me"] = Read();
    // The only sample with this flag: a session that sends it cannot be used for the requests
    // after it.
    RouteSample logout = Read();
    logout.ends_session = true;
    s["POST /api/auth/logout"] = logout;
    s["POST /api/auth/websocket-ticket"] = Read();

    // Routes that are not simply for the organization's members. at()
    // throws for a key that is not a sample.
    for (const char* key :
         {"GET /api/users", "POST /api/users", "PUT /api/users/:id",
          "DELETE /api/users/:id", "GET /api/organizations",
          "POST /api/organizations", "PUT /api/organizations/:id",
          "GET /api/roles", "PUT /api/roles/:id", "GET /api/permissions"}) {
      // Replaces the level the sample had so far. Using [] here would turn a mistyped key into a
      // new, empty sample instead of an error.
      s.at(key).access = Access::kAdministrator;
    }
    for (const char* key :
         {"POST /api/material-categories", "PUT /api/material-categories/:id",
          "POST /api/units", "PUT /api/units/:id", "POST /api/code-rules",
          "PUT /api/code-rules/:id", "GET /api/partners", "POST /api/partners",
          "PUT /api/partners/:id", "GET /api/warehouses",
          "POST /api/warehouses", "PUT /api/warehouses/:id",
          "POST /api/warehouses/:id/locations",
          "PUT /api/warehouses/:id/locations/:locationId"}) {
      // Reading partners and warehouses is listed along with changing them, while the GET routes
      // of categories, units and code rules are left out and keep their level.
      s.at(key).access = Access::kMemberAdministrator;
    }
    for (const char* key :
         {"GET /api/auth/organizations", "POST /api/auth/organization-context",
          "GET /api/auth/me", "POST /api/auth/logout"}) {
      // The upload route has this level too, set where its sample is built. The websocket ticket
      // route is not listed and keeps the default.
      s.at(key).access = Access::kSignedIn;
    }
    return s;
  }();
  return samples;
}

// The boundary must stay equal to the one written in MultipartBody, or a parser finds no parts.
std::string MultipartContentType() {
  return "multipart/form-data; boundary=accessboundary";
}

// One file part named image, whose content is just the eight-byte PNG signature with no image data
// after it. The line break before the closing delimiter belongs to the delimiter, not to the file.
// The literal holds no zero byte, so the conversion to std::string keeps all of it.
std::string MultipartBody() {
  return "--accessboundary\r\n"
         "Content-Disposition: form-data; name=\"image\"; "
         "filename=\"a.png\"\r\n"
         "Content-Type: image/png\r\n\r\n"
         "\x89PNG\r\n\x1a\n\r\n"
         "--accessboundary--\r\n";
}

}  // namespace accesstest
