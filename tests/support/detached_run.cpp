// SPDX-License-Identifier: MIT
#include "support/detached_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace klarwort::testing {

// Forks a child that moves into its own session, sets up its directory and streams, and executes
// the program, while the parent returns at once with the process id. That id is meant for
// exitStatusOf, which reaps the child. A failed setup shows there as 126, a failed exec as 127.
pid_t startDetached(const std::string& program, const std::vector<std::string>& arguments,
                    const std::filesystem::path& directory, const std::string& input_file,
                    int output) {
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    const int in = open(input_file.empty() ? "/dev/null" : input_file.c_str(), O_RDONLY);
    if (in < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

int exitStatusOf(pid_t child) {
  int status = 0;
  // Reaping works once per child: a second call finds nothing to wait for and gives -1.
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace klarwort::testing
