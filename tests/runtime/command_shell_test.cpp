// SPDX-License-Identifier: MIT
#include "runtime/command_shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/run_time_error.h"
#include "platform/virtual_display.h"
#include "support/recording_program_start.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

namespace fs = std::filesystem;

// Sets environment entries for one test and gives the old ones back.
class EnvironmentEntries {
 public:
  EnvironmentEntries(
      std::initializer_list<std::pair<const char*, std::optional<std::string>>> entries) {
    // Each old value is saved before the new one is set, so the destructor can put the entry back.
    // A std::nullopt value asks for the entry to be absent during the test, which differs from an
    // entry that is set but empty.
    for (const auto& [name, value] : entries) {
      const char* old = getenv(name);
      // The text is copied because the pointer from getenv may no longer hold the old value once
      // setenv has changed the entry.
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  ~EnvironmentEntries() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Notes every step of the hand-over in a log it shares with the program start; the terminal is
// released with the cursor where the display shows it.
class RecordingHandOver : public ShellHandOver {
 public:
  // Both arguments are kept as references, so the log and the display must outlive this object.
  RecordingHandOver(std::vector<std::string>& log, const VirtualDisplay& display)
      : log_(log), display_(display) {}

  void releaseTerminal() override {
    // The position is read at the moment of release, so the log entry also tells whether the
    // console had shown its pending output by then.
    log_.push_back("releaseTerminal " + std::to_string(display_.cursorRow()) + "," +
                   std::to_string(display_.cursorColumn()));
    // The hook is optional, and calling an empty std::function would throw.
    if (on_release) on_release();
  }
  void stopKeyboard() override { log_.push_back("stopKeyboard"); }
  void startKeyboard() override { log_.push_back("startKeyboard"); }
  std::optional<ScreenPosition> retakeTerminal() override {
    log_.push_back("retakeTerminal");
    return cursor_after;
  }

  // Left empty, this stands for a terminal that does not answer the cursor query.
  std::optional<ScreenPosition> cursor_after;
  std::function<void()> on_release;

 private:
  std::vector<std::string>& log_;
  const VirtualDisplay& display_;
};

// The real start, noted in the log.
class LoggedProgramStart : public ProgramStart {
 public:
  explicit LoggedProgramStart(std::vector<std::string>& log) : log_(log) {}
  int run(const std::string& path) override {
    // Noted before the start is tried, so the entry is in the log even when the start fails.
    log_.push_back("run " + path);
    return real_.run(path);
  }

 private:
  std::vector<std::string>& log_;
  SystemProgramStart real_;
};

// `run` is the complete middle entry, such as "run /bin/true". The 3,6 is the output position the
// fixture's constructor sets up.
std::vector<std::string> handOverAround(const std::string& run) {
  return {"releaseTerminal 3,6", "stopKeyboard", run, "startKeyboard", "retakeTerminal"};
}

class CommandShellTest : public ::testing::Test {
 protected:
  CommandShellTest() {
    // Two line feeds lead from row 1 to row 3, and the five characters of the prompt end in column
    // 5. Nothing is flushed here, so "releaseTerminal 3,6" can only appear if runShell shows the
    // pending output first.
    out_.writeBytes("\n\nC:\\>a");  // the output position: row 3, column 6
  }

  VirtualDisplay display_{80, 25};
  ConsoleOutput out_{display_};
  std::vector<std::string> log_;
  RecordingHandOver hand_over_{log_, display_};
};

// The name must match in case and in full, and the first of two COMSPEC entries wins. An empty
// COMSPEC still counts and gives an empty path, while an empty SHELL is passed over for /bin/sh.
// An entry without "=" is no match.
TEST(InterpreterPathTest, ComspecExactlyThenShellThenBinSh) {
  const struct {
    std::vector<const char*> environment;
    const char* path;
  } cases[] = {
      {{"HOME=/root", "COMSPEC=/opt/cmd", "SHELL=/bin/bash"}, "/opt/cmd"},
      {{"COMSPEC=/first", "COMSPEC=/second"}, "/first"},
      {{"COMSPEC=", "SHELL=/bin/bash"}, ""},
      {{"comspec=/opt/cmd", "SHELL=/bin/bash"}, "/bin/bash"},
      {{"Comspec=/opt/cmd", "XCOMSPEC=/opt/x"}, "/bin/sh"},
      {{"COMSPEC", "SHELL="}, "/bin/sh"},
      {{}, "/bin/sh"},
  };
  for (const auto& c : cases) {
    std::vector<char*> environment;
    for (const char* entry : c.environment) environment.push_back(const_cast<char*>(entry));
    // The list ends with a null pointer, as an environment block does.
    environment.push_back(nullptr);
    EXPECT_EQ(interpreterPath(environment.data()), c.path) << c.path;
  }
}

TEST_F(CommandShellTest, InterpreterRunsInTheProgramsEnvironmentAndDirectory) {
  testing::TempDir temp;
  // The script records its argument count, an inherited variable and its directory. It exits with
  // 1 to show that the interpreter's own exit status does not become an error of runShell.
  const fs::path interpreter = temp.write(
      "interpreter.sh", "#!/bin/sh\necho \"$# $KLARWORT_PROBE $(pwd)\" > ran.out\nexit 1\n");
  chmod(interpreter.c_str(), 0700);
  EnvironmentEntries environment{{"COMSPEC", interpreter.string()}, {"KLARWORT_PROBE", "seen"}};
  testing::WorkingDirectory here(temp.path());
  // The console has sent all it holds before the terminal goes.
  unsigned char shown_at_release = 0;
  // Row 3, column 5 holds the "a", the last character the fixture wrote.
  hand_over_.on_release = [&] { shown_at_release = display_.cell(3, 5); };
  hand_over_.cursor_after = ScreenPosition{12, 9};
  LoggedProgramStart programs(log_);

  EXPECT_EQ(runShell(out_, hand_over_, programs), 0);

  EXPECT_EQ(temp.read("ran.out"), "0 seen " + fs::canonical(temp.path()).string() + "\n");
  EXPECT_EQ(log_, handOverAround("run " + interpreter.string()));
  EXPECT_EQ(shown_at_release, 'a');
  // The console goes on where the interpreter left the cursor.
  EXPECT_EQ(out_.cursor(), (ScreenPosition{12, 9}));
}

TEST_F(CommandShellTest, LowerCaseComspecIsNotTheInterpreter) {
  EnvironmentEntries environment{
      {"COMSPEC", std::nullopt}, {"comspec", "/opt/cmd"}, {"SHELL", "/bin/true"}};
  testing::RecordingProgramStart programs;
  EXPECT_EQ(runShell(out_, hand_over_, programs), 0);
  EXPECT_EQ(programs.paths(), std::vector<std::string>{"/bin/true"});
  // Without an answer from the terminal the console keeps its own position.
  EXPECT_EQ(out_.cursor(), (ScreenPosition{3, 6}));
}

// In each case the complete hand-over is in the log although the start failed, so the keyboard and
// the terminal are back before the caller gets the error.
TEST_F(CommandShellTest, StartFailuresAreAnsweredOnlyAfterEverythingIsBack) {
  testing::TempDir temp;
  const std::string missing = (temp.path() / "missing").string();
  {
    // Each case has its own block, so its environment entries are restored before the next case
    // sets others.
    EnvironmentEntries environment{{"COMSPEC", missing}};
    LoggedProgramStart programs(log_);
    EXPECT_EQ(runShell(out_, hand_over_, programs), error::kBadArgument);
    EXPECT_EQ(log_, handOverAround("run " + missing));
  }
  {
    log_.clear();
    EnvironmentEntries environment{{"COMSPEC", ""}};
    LoggedProgramStart programs(log_);
    EXPECT_EQ(runShell(out_, hand_over_, programs), error::kBadArgument);
    EXPECT_EQ(log_, handOverAround("run "));
  }
  {
    log_.clear();
    EnvironmentEntries environment{{"COMSPEC", "/bin/true"}};
    testing::RecordingProgramStart programs(ENOMEM);
    // This program start does not write to log_ itself, so the hook adds the entry that
    // handOverAround expects.
    programs.onRun([&] { log_.push_back("run /bin/true"); });
    EXPECT_EQ(runShell(out_, hand_over_, programs), error::kNoMemory);
    EXPECT_EQ(log_, handOverAround("run /bin/true"));
  }
}

}  // namespace
}  // namespace klarwort
