#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "http/context.h"
#include "http/router.h"

namespace http {

// Serves the regular files below `root` for GET and HEAD under `prefix`
// ("/uploads" serves root/a.png as /uploads/a.png). A directory or a missing
// file is declined to the not-found fallback; a path that tries to leave
// `root` is answered 404 at once.
//
//   http::Static(router, "/uploads", "./uploads");
void Static(RouterGroup& group, std::string_view prefix,
            std::filesystem::path root);

// A handler that serves one file ("GET /" -> index.html); declines when the
// file is missing.
//
//   router.GET("/", http::FileHandler("./frontend/dist/index.html"));
Handler FileHandler(std::filesystem::path file);

// Answers with the regular file `file`: content type by extension,
// Last-Modified/ETag with their conditional requests (304), and single byte
// ranges (206, or 416 when unsatisfiable). Returns false, answering nothing,
// when `file` is not an existing regular file.
//
//   if (!http::ServeFile(c, dist / "index.html")) return;  // engine 404s
bool ServeFile(Context& context, const std::filesystem::path& file);

// The file below `root` that the decoded URL remainder `relative` ("/a/b.png")
// names; nullopt when `relative` holds a ".." segment, a backslash or a NUL,
// or resolves (through links) outside `root`.
std::optional<std::filesystem::path> ResolveBelowRoot(
    const std::filesystem::path& root, std::string_view relative);

}  // namespace http
