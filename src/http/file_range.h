#pragma once

#include <cstdint>

namespace http {

// An open file and the part of it an answer sends. Owns the descriptor.
class FileRange {
 public:
  FileRange(int fd, uint64_t offset, uint64_t length) noexcept
      : fd_(fd), offset_(offset), length_(length) {}
  ~FileRange();
  FileRange(const FileRange&) = delete;
  FileRange& operator=(const FileRange&) = delete;

  int fd() const { return fd_; }
  uint64_t offset() const { return offset_; }
  uint64_t length() const { return length_; }

 private:
  int fd_;
  uint64_t offset_;
  uint64_t length_;
};

}  // namespace http
