#pragma once

#include <cstddef>

namespace server {

// SIGPIPE (a peer gone while a file is sent to it) and SIGXFSZ (a write
// beyond the file size limit, such as an upload) would end the whole
// process; ignored, the write fails and only its request does.
void IgnoreWriteSignals();

// Raises the soft limit on open descriptors, within the hard limit, to at
// least `needed`; logs when the hard limit is lower, since connections
// beyond it then fail at accept instead of being refused.
void EnsureDescriptors(size_t needed);

}  // namespace server
