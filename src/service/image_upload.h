#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "util/error.h"

namespace service {

inline constexpr util::ErrorKind ErrImageTooLarge{"图片大小不能超过5MB"};
inline constexpr util::ErrorKind ErrImageType{
    "只支持 JPG、PNG、GIF、BMP、WEBP 格式的图片"};
inline constexpr util::ErrorKind ErrUploadDirectory{"创建上传目录失败"};
inline constexpr util::ErrorKind ErrSaveImage{"保存文件失败"};

// 5 MiB; a file of exactly this size is accepted.
inline constexpr std::size_t kMaxImageSize = 5 * 1024 * 1024;

// The lowered extension of a client's file name: from its last "." on,
// unless a slash or backslash follows that dot; "" when there is none.
std::string imageExtension(std::string_view filename);

// Stores uploaded images in one directory under generated names:
// "<unix nanoseconds>_<unix seconds mod 10000><extension>". The directory
// is what the server serves under /uploads.
class ImageUploadService {
 public:
  explicit ImageUploadService(std::filesystem::path directory = "./uploads")
      : directory_(std::move(directory)) {}

  // The public URL of the stored image. The file appears under its final
  // name only once it is complete, and never replaces another upload.
  util::Result<std::string> Save(std::string_view filename,
                                 std::string_view content);

 private:
  std::filesystem::path directory_;
};

}  // namespace service
