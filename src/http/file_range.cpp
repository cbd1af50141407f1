/*
 * Closes the descriptor when the FileRange owning it is destroyed.
 */
#include "http/file_range.h"

#include <unistd.h>

namespace http {

FileRange::~FileRange() { ::close(fd_); }

}  // namespace http
