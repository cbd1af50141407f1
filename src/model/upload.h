#pragma once

#include <boost/describe.hpp>
#include <string>

namespace model {

// Where an uploaded image is served; clients put it into a material.
struct UploadedImage {
  std::string URL;
};
BOOST_DESCRIBE_STRUCT(UploadedImage, (), (URL))

}  // namespace model
