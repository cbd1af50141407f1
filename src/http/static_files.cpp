/*
 * Turns a request path into a file below a root and answers with that file, a part of it, or a
 * status without a body. Static resolves the path through ResolveBelowRoot on each request, while
 * FileHandler fixes the file up front; both then rely on ServeFile and decline the request when it
 * returns false. The opened descriptor travels from the metadata check into the answer, so both
 * concern the same file even if the path is replaced meanwhile.
 */
#include "http/static_files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "http/byte_range.h"
#include "http/conditional_request.h"
#include "http/file_range.h"
#include "http/http_date.h"
#include "http/mime_types.h"

namespace http {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCatchAll = "filepath";

// Compares whole segments, so "a/../b" matches but "a..b" does not. At the last segment `slash` is
// npos and substr takes the rest.
bool HasDotDotSegment(std::string_view path) {
  while (true) {
    size_t slash = path.find('/');
    if (path.substr(0, slash) == "..") return true;
    if (slash == std::string_view::npos) return false;
    path.remove_prefix(slash + 1);
  }
}

// Compares path components, not characters: /srv/www2 is not within /srv/www, though its text
// starts the same.
bool IsWithin(const fs::path& candidate, const fs::path& root) {
  auto [root_end, ignored] = std::mismatch(root.begin(), root.end(),
                                           candidate.begin(), candidate.end());
  return root_end == root.end();
}

// A descriptor closed on scope exit unless shared into an answer.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Leaves -1 behind, so the destructor closes nothing afterwards. Call it once: a second call
  // would pass on -1.
  std::shared_ptr<const FileRange> Share(uint64_t offset, uint64_t length) {
    return std::make_shared<const FileRange>(std::exchange(fd_, -1), offset,
                                             length);
  }

 private:
  int fd_;
};

}  // namespace

std::optional<fs::path> ResolveBelowRoot(const fs::path& root,
                                         std::string_view relative) {
  // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
  if (relative.find_first_of(std::string_view("\\\0", 2)) !=
          std::string_view::npos ||
      HasDotDotSegment(relative)) {
    return std::nullopt;
  }
  while (relative.starts_with('/')) relative.remove_prefix(1);
  std::error_code error;
  fs::path canonical_root = fs::weakly_canonical(root, error);
  if (error) return std::nullopt;
  // An absolute right-hand side would replace the root here, hence the leading slashes stripped
  // above. weakly_canonical accepts a missing tail, so a missing file still resolves and is left
  // for ServeFile to reject.
  fs::path resolved = fs::weakly_canonical(canonical_root / relative, error);
  if (error || !IsWithin(resolved, canonical_root)) return std::nullopt;
  return resolved;
}

bool ServeFile(Context& context, const fs::path& file) {
  OpenFile opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  if (!opened.valid() || ::fstat(opened.fd(), &info) != 0 ||
      !S_ISREG(info.st_mode)) {
    // No header has been set at this point, so the caller can still decline the request.
    return false;
  }
  uint64_t size = uint64_t(info.st_size);
  uint64_t mtime_ns =
      uint64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  // Size and modification time in hex: 255 bytes modified one second after the epoch give
  // W/"ff-3b9aca00".
  std::string etag = fmt::format("W/\"{:x}-{:x}\"", size, mtime_ns);
  Validators validators{etag, info.st_mtime};
  // Set ahead of the 304 check so that a 304 carries both validators too.
  context.SetResponseHeader("Last-Modified", FormatHttpDate(info.st_mtime));
  context.SetResponseHeader("ETag", etag);
  if (IsNotModified(context.RequestHeader("If-None-Match"),
                    context.RequestHeader("If-Modified-Since"), validators)) {
    context.Respond(304, "", "");
    return true;
  }

  context.SetResponseHeader("Accept-Ranges", "bytes");
  std::string_view content_type = ContentTypeForFile(file.native());
  RangeSelection selection;
  if (RangeConditionHolds(context.RequestHeader("If-Range"), validators)) {
    selection = SelectRange(context.RequestHeader("Range"), size);
  }
  switch (selection.outcome) {
    case RangeSelection::Outcome::kWhole:
      context.RespondFile(200, content_type, opened.Share(0, size));
      break;
    case RangeSelection::Outcome::kPartial: {
      const ByteRange& range = selection.range;
      // The last position is inclusive: offset 100 and length 50 of 1000 bytes give "bytes
      // 100-149/1000".
      context.SetResponseHeader(
          "Content-Range", fmt::format("bytes {}-{}/{}", range.offset,
                                       range.offset + range.length - 1, size));
      context.RespondFile(206, content_type,
                          opened.Share(range.offset, range.length));
      break;
    }
    case RangeSelection::Outcome::kUnsatisfiable:
      context.SetResponseHeader("Content-Range",
                                fmt::format("bytes */{}", size));
      context.Respond(416, "", "");
      break;
  }
  return true;
}

void Static(RouterGroup& group, std::string_view prefix, fs::path root) {
  Handler serve = [root = std::move(root)](Context& context) {
    std::optional<fs::path> file =
        ResolveBelowRoot(root, context.Param(kCatchAll));
    if (!file) {
      context.Respond(404, "", "");
      return;
    }
    if (!ServeFile(context, *file)) context.Decline();
  };
  while (prefix.ends_with('/')) prefix.remove_suffix(1);
  std::string pattern = fmt::format("{}/*{}", prefix, kCatchAll);
  group.Handle("GET", pattern, serve);
  group.Handle("HEAD", pattern, std::move(serve));
}

Handler FileHandler(fs::path file) {
  return [file = std::move(file)](Context& context) {
    if (!ServeFile(context, file)) context.Decline();
  };
}

}  // namespace http
