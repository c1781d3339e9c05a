// SPDX-License-Identifier: MIT
#include "platform/program_start.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/descriptor_io.h"
#include "platform/signals.h"

extern char** environ;

namespace klarwort {

int SystemProgramStart::run(const std::string& path) {
  if (path.empty()) return ENOENT;
  const StartedProgramSignals signals;
  posix_spawnattr_t attributes;
  if (const int failure = posix_spawnattr_init(&attributes); failure != 0) return failure;
  signals.prepare(attributes);
  char* const arguments[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t child = 0;
  // glibc reports a failed exec here, not as an exit status of the child.
  const int failure = posix_spawn(&child, path.c_str(), nullptr, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  if (failure != 0) return failure;
  int status = 0;
  retryingOnSignal([&] { return waitpid(child, &status, 0); });
  return 0;
}

}  // namespace klarwort
