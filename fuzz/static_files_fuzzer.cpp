// Static-file paths: the input is a raw request target under /uploads,
// decoded and routed as the engine does, and also taken as an undecoded
// remainder. Whatever ResolveBelowRoot accepts must stay below the root
// after every link is followed; the root holds links that lead out of it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "http/context.h"
#include "http/request_target.h"
#include "http/router.h"
#include "http/static_files.h"
#include "property.h"

namespace {

namespace fs = std::filesystem;

// root/{a.png, sub/b.txt, sub/deeper/, inside -> sub, up -> .., abs -> /,
// sibling -> ../<root>-x/c.txt} and the directory <root>-x beside the root,
// removed at exit; the router serves the root under /uploads.
class Tree {
 public:
  Tree() {
    std::string dir = (fs::temp_directory_path() / "wms-fuzz-XXXXXX").string();
    fuzz::Require(::mkdtemp(dir.data()) != nullptr, "a scratch directory");
    root_ = fs::canonical(dir);
    fs::create_directories(root_ / "sub" / "deeper");
    fs::create_directories(Sibling());
    std::ofstream(root_ / "a.png") << "png";
    std::ofstream(root_ / "sub" / "b.txt") << "text";
    std::ofstream(Sibling() / "c.txt") << "outside";
    fs::create_directory_symlink("sub", root_ / "inside");
    fs::create_directory_symlink("..", root_ / "up");
    fs::create_directory_symlink("/", root_ / "abs");
    fs::create_symlink(fs::path("..") / Sibling().filename() / "c.txt",
                       root_ / "sibling");
    http::Static(router_, "/uploads", root_);
  }
  ~Tree() {
    fs::remove_all(root_);
    fs::remove_all(Sibling());
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  const fs::path& root() const { return root_; }
  const http::Router& router() const { return router_; }

 private:
  fs::path Sibling() const { return root_.string() + "-x"; }

  fs::path root_;
  http::Router router_;
};

bool BelowRoot(const fs::path& path, const fs::path& root) {
  std::string text = path.string();
  return text == root.string() || text.starts_with(root.string() + "/");
}

// Returns whether the remainder resolved.
bool CheckResolved(const fs::path& root, std::string_view relative) {
  auto resolved = http::ResolveBelowRoot(root, relative);
  if (!resolved) return false;
  fuzz::Require(BelowRoot(*resolved, root), "the path stays below the root");
  std::error_code error;
  fs::path followed = fs::weakly_canonical(*resolved, error);
  fuzz::Require(!error && BelowRoot(followed, root),
                "no link leads out of the root");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Tree tree;
  std::string_view input = fuzz::Text(data, size);
  CheckResolved(tree.root(), input);

  std::string target = "/uploads" + std::string(input);
  auto parsed = http::ParseRequestTarget(target);
  if (!parsed) return 0;
  http::Router::Match match;
  tree.router().Find("GET", parsed->path, match);
  if (match.kind != http::Router::Match::Kind::kRoute) return 0;
  bool resolves = CheckResolved(tree.root(), match.params.at(0).second);

  http::Context context;
  context.SetRequest("GET", target, parsed->path, "", "127.0.0.1");
  tree.router().Serve(match, context);
  if (!resolves) {
    fuzz::Require(context.status() == 404 && !context.response_file(),
                  "an unresolved path is answered 404");
  } else if (context.response_file()) {
    fuzz::Require(context.status() == 200, "a whole file is answered 200");
  }
  return 0;
}
