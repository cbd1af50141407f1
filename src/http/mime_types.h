#pragma once

#include <string_view>

namespace http {

// Content type for a file name, by its extension (case-insensitive); text
// types carry "; charset=utf-8". Unknown: application/octet-stream.
std::string_view ContentTypeForFile(std::string_view file_name);

}  // namespace http
