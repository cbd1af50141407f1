#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/context.h"
#include "http/router.h"

namespace http {

// Serves one request through `router` the way the engine does: the path is
// the target without its query.
inline Context ServeRequest(const Router& router, std::string method,
                            std::string target,
                            std::vector<Context::Header> headers = {}) {
  Context context;
  std::string path = target.substr(0, target.find('?'));
  context.SetRequest(std::move(method), std::move(target), std::move(path), "",
                     "127.0.0.1");
  for (Context::Header& header : headers) {
    context.AddRequestHeader(std::move(header.name), std::move(header.value));
  }
  Router::Match match;
  router.Find(context.method(), context.path(), match);
  router.Serve(match, context);
  return context;
}

// The answer's header `name` (as set), empty when absent.
inline std::string ResponseHeader(const Context& context,
                                  std::string_view name) {
  for (const Context::Header& header : context.response_headers()) {
    if (header.name == name) return header.value;
  }
  return "";
}

}  // namespace http
