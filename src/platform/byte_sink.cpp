// SPDX-License-Identifier: MIT
#include "platform/byte_sink.h"

#include "platform/descriptor_io.h"

namespace klarwort {

// Hands the whole view to writeAll and reports nothing back.
void FdByteSink::write(std::string_view bytes) { writeAll(fd_, bytes.data(), bytes.size()); }

}  // namespace klarwort
