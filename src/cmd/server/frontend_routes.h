#pragma once

#include <filesystem>

#include "http/router.h"

namespace server {

// The single-page application under `dist`: /web/*, /assets/*, GET / and
// the fallback that hands unknown browser paths to index.html.
void registerFrontendRoutes(http::Router& router,
                            const std::filesystem::path& dist);

}  // namespace server
