#pragma once

// Categories, units, rules and materials made through the API, for the
// material suites, on the shared master-data server.

#include <boost/json.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "master_data_fixture.h"

namespace materialtest {

using masterdatatest::HttpResponse;
namespace json = boost::json;

inline constexpr char kDuplicateCode[] = "物料编码已存在";

class MaterialTest : public masterdatatest::MasterDataTest {
 protected:
  // A new active subcategory under a new top-level category.
  struct Categories {
    int64_t top = 0;
    int64_t sub = 0;
  };
  static Categories NewCategories(int64_t organization);
  static int64_t NewUnit(int64_t organization);
  // A code rule of the category; its id.
  static int64_t NewRule(int64_t organization, int64_t category,
                         const std::string& prefix, int length,
                         int64_t next = 1);
  static std::string Preview(int64_t organization, int64_t category);

  static json::object MaterialBody(int64_t category, const std::string& code,
                                   const std::string& name = "螺栓");
  static HttpResponse CreateMaterial(int64_t organization,
                                     const json::object& body);
  // The created material; fails the test unless it was created.
  static json::object Created(int64_t organization, const json::object& body);
  static std::string MaterialPath(int64_t id, const std::string& suffix = "");
  static json::object Get(int64_t organization, int64_t id);

  // A balance row of the material with these amounts.
  static void AddBalance(int64_t organization, int64_t material,
                         const std::string& on_hand,
                         const std::string& reserved = "0");
  // An administrator's request and the failure answer it must get.
  struct Refusal {
    int64_t organization;
    std::string path;
    int status;
    std::string message;
  };
  static void ExpectRefused(const std::vector<Refusal>& refusals,
                            const std::string& method = "GET");

  static std::string Scalar(const std::string& sql) {
    return Column(sql).value_or("<null>");
  }
};

}  // namespace materialtest
