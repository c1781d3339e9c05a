// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace klarwort::testing {

/// Starts `program` with `arguments` in a session of its own, so without a controlling terminal:
/// in `directory` unless it is empty, standard input from `input_file` (/dev/null when empty),
/// standard output to the descriptor `output`. Returns its process id.
pid_t startDetached(const std::string& program, const std::vector<std::string>& arguments,
                    const std::filesystem::path& directory, const std::string& input_file,
                    int output);

/// Waits for `child` to end: its exit status, or -1 when a signal ended it or it was no child.
int exitStatusOf(pid_t child);

}  // namespace klarwort::testing
