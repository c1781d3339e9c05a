// SPDX-License-Identifier: MIT
#include "platform/program_start.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/file_errors.h"
#include "platform/run_time_error.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

namespace fs = std::filesystem;

// Runs small shell scripts from a temporary directory through SystemProgramStart and checks what
// they leave behind. A script that starts makes run return 0 however it ends, while a failed start
// returns an errno value, which programStartErrorNumber turns into an error number of the runtime.
// Scripts write their output files by relative name, so the tests that read such a file change the
// working directory first. The last test covers the separate mapping for device faults.
fs::path script(const testing::TempDir& temp, const std::string& name, const std::string& body,
                mode_t mode = 0700) {
  const fs::path path = temp.write(name, body);
  chmod(path.c_str(), mode);
  return path;
}

TEST(SystemProgramStartTest, RunsWithTheEnvironmentAndWorkingDirectory) {
  testing::TempDir temp;
  fs::create_directory(temp.path() / "work");
  // The script records its argument count, the variable and its directory. The leading 0 expected
  // below shows that no argument is passed.
  const fs::path probe = script(temp, "probe.sh",
                                "#!/bin/sh\n"
                                "echo \"$# $KLARWORT_PROBE $(pwd)\" > probe.out\n"
                                "exit 3\n");
  setenv("KLARWORT_PROBE", "seen", 1);
  testing::WorkingDirectory here(temp.path() / "work");
  SystemProgramStart programs;
  // The exit status of the program does not count as a failed start.
  EXPECT_EQ(programs.run(probe.string()), 0);
  unsetenv("KLARWORT_PROBE");
  // pwd may print the path with links resolved, so the expected path is made canonical too.
  EXPECT_EQ(temp.read("work/probe.out"),
            "0 seen " + fs::canonical(temp.path() / "work").string() + "\n");
}

TEST(SystemProgramStartTest, IgnoresInterruptAndQuitWhileWaitingOnly) {
  testing::TempDir temp;
  // The program sends both signals to its parent, which would end this test if they counted.
  const fs::path sender = script(temp, "sender.sh",
                                 "#!/bin/sh\n"
                                 "kill -INT $PPID\nkill -QUIT $PPID\n"
                                 "echo done > sent.out\n");
  testing::WorkingDirectory here(temp.path());
  struct sigaction before {};
  // With a null new action, sigaction only reads the current one.
  sigaction(SIGINT, nullptr, &before);
  SystemProgramStart programs;
  EXPECT_EQ(programs.run(sender.string()), 0);
  EXPECT_EQ(temp.read("sent.out"), "done\n");
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(SystemProgramStartTest, StartedProgramGetsDefaultInterrupt) {
  testing::TempDir temp;
  // A program that interrupts itself ends at once with the default action.
  const fs::path self = script(temp, "self.sh",
                               "#!/bin/sh\n"
                               "kill -INT $$\n"
                               "echo survived > self.out\n");
  testing::WorkingDirectory here(temp.path());
  SystemProgramStart programs;
  EXPECT_EQ(programs.run(self.string()), 0);
  // An ignored signal stays ignored across exec, so SIGINT must be back at its default before the
  // script starts, or the echo would run and create self.out.
  EXPECT_FALSE(fs::exists(temp.path() / "self.out"));
}

TEST(SystemProgramStartTest, ReportsWhyAStartFailed) {
  testing::TempDir temp;
  const fs::path plain = script(temp, "plain.sh", "#!/bin/sh\n", 0600);
  // The bytes are neither a known executable format nor a #! line. Expecting ENOEXEC means the
  // file is not handed to a shell instead.
  const fs::path garbage = script(temp, "garbage", std::string("\x7f\x01\x02 no program", 14));
  fs::create_directory(temp.path() / "dir");
  const struct {
    std::string path;
    int errno_value;
  } cases[] = {
      {"", ENOENT},
      {(temp.path() / "missing").string(), ENOENT},
      {plain.string(), EACCES},
      {garbage.string(), ENOEXEC},
      {(temp.path() / "dir").string(), EACCES},
  };
  SystemProgramStart programs;
  for (const auto& c : cases) {
    EXPECT_EQ(programs.run(c.path), c.errno_value) << c.path;
    EXPECT_EQ(programStartErrorNumber(c.errno_value), error::kBadArgument);
  }
  // A shortage of memory or processes is not blamed on the path.
  EXPECT_EQ(programStartErrorNumber(ENOMEM), error::kNoMemory);
  EXPECT_EQ(programStartErrorNumber(EAGAIN), error::kNoMemory);
}

TEST(DeviceErrorTest, OnlyDeviceFaultsAreDeviceErrors) {
  EXPECT_EQ(deviceErrorNumber(EIO), error::kDeviceError);
  EXPECT_EQ(deviceErrorNumber(ENOMEDIUM), error::kDriveNotReady);
  EXPECT_EQ(deviceErrorNumber(EMEDIUMTYPE), error::kUnknownMedium);
  // An empty result tells the caller that the errno value is no device fault.
  EXPECT_EQ(deviceErrorNumber(ENOENT), std::nullopt);
  EXPECT_EQ(deviceErrorNumber(EACCES), std::nullopt);
}

}  // namespace
}  // namespace klarwort
