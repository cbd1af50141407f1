#include "service/image_upload.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace service {
namespace {

constexpr std::array<std::string_view, 6> kAllowedExtensions = {
    ".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp"};
// Clashes need two uploads within one clock tick; a handful of fresh
// readings settles any realistic race.
constexpr int kNameAttempts = 100;

std::string StoredName(std::string_view extension) {
  auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  return fmt::format("{}_{}{}", nanoseconds, seconds % 10000, extension);
}

// Creates the directory and its missing parents with mode 0755.
bool MakeDirectories(const std::filesystem::path& directory) {
  std::error_code error;
  if (std::filesystem::is_directory(directory, error)) return true;
  std::filesystem::path parent = directory.parent_path();
  if (!parent.empty() && parent != directory && !MakeDirectories(parent)) {
    return false;
  }
  if (::mkdir(directory.c_str(), 0755) == 0) return true;
  return errno == EEXIST && std::filesystem::is_directory(directory, error);
}

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(std::size_t(written));
  }
  return true;
}

// The content in a new hidden file of the directory; its path, or "" when
// it could not be written (nothing is left behind then).
std::string WriteTemporary(const std::filesystem::path& directory,
                           std::string_view content) {
  std::string path = (directory / ".upload-XXXXXX").string();
  int fd = ::mkstemp(path.data());
  if (fd < 0) return {};
  bool written = ::fchmod(fd, 0644) == 0 && WriteAll(fd, content);
  written = ::close(fd) == 0 && written;
  if (!written) {
    ::unlink(path.c_str());
    return {};
  }
  return path;
}

}  // namespace

std::string imageExtension(std::string_view filename) {
  std::size_t dot = filename.rfind('.');
  if (dot == std::string_view::npos ||
      filename.find_first_of("/\\", dot) != std::string_view::npos) {
    return {};
  }
  std::string extension(filename.substr(dot));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return extension;
}

util::Result<std::string> ImageUploadService::Save(std::string_view filename,
                                                   std::string_view content) {
  if (content.size() > kMaxImageSize) {
    return util::Unexpected(util::Error(ErrImageTooLarge));
  }
  std::string extension = imageExtension(filename);
  if (std::find(kAllowedExtensions.begin(), kAllowedExtensions.end(),
                extension) == kAllowedExtensions.end()) {
    return util::Unexpected(util::Error(ErrImageType));
  }
  if (!MakeDirectories(directory_)) {
    return util::Unexpected(util::Error(ErrUploadDirectory));
  }

  std::string temporary = WriteTemporary(directory_, content);
  if (temporary.empty()) return util::Unexpected(util::Error(ErrSaveImage));
  // A hard link is created only when the name is free, so two uploads that
  // read the same clock never overwrite each other.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = StoredName(extension);
    if (::link(temporary.c_str(), (directory_ / name).c_str()) == 0) {
      ::unlink(temporary.c_str());
      return "/uploads/" + name;
    }
    if (errno != EEXIST) break;
  }
  ::unlink(temporary.c_str());
  return util::Unexpected(util::Error(ErrSaveImage));
}

}  // namespace service
