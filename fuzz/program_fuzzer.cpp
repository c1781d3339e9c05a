// SPDX-License-Identifier: MIT
// The whole program in redirected use, as `klarwort < answers > transcript` runs without a
// terminal: random standard input (answers, keys, control bytes), a random page, no keyboard.
//
// The run is in-process on the parts the program itself uses when it has no terminal (a screen
// nobody sees, standard input as keys, standard output as bytes, no key to wait for), with real
// files in a scratch working directory, so that coverage guides the fuzzer and a run costs about a
// millisecond under the sanitizers instead of a process start. Only the speaker is silent, and the
// command shell, which needs F2 and F3 and so a keyboard, must never be reached.
//
// Each run goes on a thread of its own that Landlock confines: it may read and write only below
// the scratch directory (and read the system's programs and libraries, for the sanitizers'
// reports). Whatever names the random answers make up, nothing outside can be written: the
// system refuses it, and the program must take that as the error it is. Checked: the program
// ends within the time limit with 0, 1 or 130 and without an exception escaping; its working
// directory then holds only regular files (it creates nothing else); every byte of the text
// store is given back.
//
// Input: a byte for the command line (none, the page, the page in a folder, a missing page), two
// bytes for the page's length, the page, and the rest as standard input.
#include <fcntl.h>
#include <linux/landlock.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include "program/klarwort_program.h"
#include "conversion/dialogue.h"
#include "conversion/tune_player.h"
#include "platform/byte_sink.h"
#include "platform/byte_source.h"
#include "platform/virtual_display.h"
#include "runtime/text_store.h"

namespace {

namespace fs = std::filesystem;
using namespace klarwort;

constexpr auto kTimeLimit = std::chrono::seconds(10);
// Without a terminal the program's screen has the PC's size.
constexpr int kWidth = 80;
constexpr int kRows = 25;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "program: %s\n", what);
  std::abort();
}

class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  std::size_t readSome(std::span<char> into) override {
    const std::size_t n = std::min(into.size(), bytes_.size());
    std::memcpy(into.data(), bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view bytes_;
};

class SilentSpeaker final : public Speaker {
 public:
  void sound(const SpeakerEntry&) override {}
  void finish() override {}
  void interrupt() override {}
  void resume() override {}
};

// Without a keyboard nothing can press F3 and F2, so the console and its shell are out of reach.
class NoShell final : public ProgramStart, public ShellHandOver {
 public:
  int run(const std::string&) override { unreachable(); }
  void releaseTerminal() override { unreachable(); }
  void stopKeyboard() override { unreachable(); }
  void startKeyboard() override { unreachable(); }
  std::optional<ScreenPosition> retakeTerminal() override { unreachable(); }

 private:
  [[noreturn]] static void unreachable() { fail("the command shell reached without a keyboard"); }
};

class ConsoleRelease final : public PlatformRelease {
 public:
  explicit ConsoleRelease(ConsoleOutput& console) : console_(console) {}
  void release() override { console_.finish(); }

 private:
  ConsoleOutput& console_;
};

struct Scratch {
  fs::path directory;
  int output = -1;   // standard output of the runs: nobody reads the transcript
  int ruleset = -1;  // the Landlock rules every run is confined by
  int home = -1;     // the fuzzer's own working directory, between runs
  ~Scratch() {
    std::error_code ignored;
    if (!directory.empty()) fs::remove_all(directory, ignored);
  }
};
Scratch scratch;

void allowBeneath(int ruleset, const char* path, std::uint64_t access) {
  const int fd = ::open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) return;  // a system without that folder
  landlock_path_beneath_attr rule{};
  rule.allowed_access = access;
  rule.parent_fd = fd;
  if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) {
    std::perror("program: landlock_add_rule");
    std::abort();
  }
  ::close(fd);
}

int confinementRules(const fs::path& directory) {
  const long abi =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) {
    std::fprintf(stderr,
                 "program: this kernel has no Landlock, so a run could write anywhere; "
                 "the whole-program fuzzer needs Linux 5.13 or later with Landlock enabled\n");
    std::exit(1);
  }
  constexpr std::uint64_t kRead =
      LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
  std::uint64_t all = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
  if (abi >= 2) all |= LANDLOCK_ACCESS_FS_MAKE_SYM << 1;  // refer
  if (abi >= 3) all |= LANDLOCK_ACCESS_FS_MAKE_SYM << 2;  // truncate
  landlock_ruleset_attr attributes{};
  attributes.handled_access_fs = all;
  const int ruleset =
      static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
  if (ruleset < 0) {
    std::perror("program: landlock_create_ruleset");
    std::abort();
  }
  allowBeneath(ruleset, directory.c_str(), all);
  for (const char* system : {"/usr", "/lib", "/lib64", "/etc"})
    allowBeneath(ruleset, system, kRead);
  return ruleset;
}

void confineThisThread() {
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::syscall(SYS_landlock_restrict_self, scratch.ruleset, 0) != 0) {
    std::perror("program: landlock_restrict_self");
    std::abort();
  }
}

// The working directory as every run finds it: the page, and a folder with a copy of it.
void lay(std::string_view page) {
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch.directory)) {
    fs::remove_all(entry.path(), ignored);
  }
  fs::create_directory(scratch.directory / "sub");
  std::ofstream(scratch.directory / "page.htm", std::ios::binary) << page;
  std::ofstream(scratch.directory / "sub" / "x.htm", std::ios::binary) << page;
}

void checkWorkingDirectory() {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch.directory)) {
    const bool laid_folder = entry.path() == scratch.directory / "sub";
    if (!laid_folder && !entry.is_regular_file()) fail("the run made something but files");
  }
}

int runProgram(std::string_view command_tail, std::string_view input) {
  VirtualDisplay display(kWidth, kRows);
  FdByteSink output(scratch.output);
  ConsoleOutput console(display, &output);
  KeyboardBuffer buffer;
  BreakNote break_note;
  MemoryBytes bytes(input);
  ByteStreamInput keys(bytes);
  SilentSpeaker speaker;
  TunePlayer tune(speaker);
  SystemClock clock;
  NoShell shell;
  ConsoleRelease release(console);
  ProgramPlatform platform{
      .console = console,
      .keys = keys,
      .buffer = buffer,
      .break_note = break_note,
      .keyboard = Keyboard::kAbsent,
      .echo = Echo::kOff,
      .interactive = false,
      .tune = tune,
      .clock = clock,
      .programs = shell,
      .hand_over = shell,
      .release = release,
  };
  KlarwortProgram program(platform);
  return program.run(command_tail);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char directory[] = "/tmp/klarwort-program-XXXXXX";
  if (::mkdtemp(directory) == nullptr) fail("no scratch directory");
  scratch.directory = directory;
  scratch.output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  scratch.home = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (scratch.output < 0 || scratch.home < 0) fail("no /dev/null or working directory");
  scratch.ruleset = confinementRules(scratch.directory);
  // The sanitizers' symbolizer starts now, while it may still read what it needs.
  char where[64];
  __sanitizer_symbolize_pc(reinterpret_cast<void*>(&LLVMFuzzerInitialize), "%p", where,
                           sizeof where);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static constexpr std::string_view kTails[] = {"", " page.htm", " SUB\\X.HTM", " fehlt.htm"};
  const std::string_view tail = kTails[data[0] % 4];
  const std::size_t length = std::min<std::size_t>(data[1] | data[2] << 8, size - 3);
  const std::string_view page(reinterpret_cast<const char*>(data) + 3, length);
  const std::string_view input(reinterpret_cast<const char*>(data) + 3 + length, size - 3 - length);
  lay(page);

  if (::chdir(scratch.directory.c_str()) != 0) fail("cannot enter the working directory");
  std::packaged_task<int()> task([&] {
    confineThisThread();
    return runProgram(tail, input);
  });
  std::future<int> status = task.get_future();
  std::thread run(std::move(task));
  if (status.wait_for(kTimeLimit) != std::future_status::ready) fail("no end within the limit");
  run.join();
  if (::fchdir(scratch.home) != 0) fail("cannot go back");

  int code = -1;
  try {
    code = status.get();
  } catch (const std::exception& escaped) {
    std::fprintf(stderr, "program: %s\n", escaped.what());
    fail("an exception escaped the program");
  }
  if (code != kExitConverted && code != kExitError && code != kExitBreak) {
    fail("an exit status other than 0, 1 and 130");
  }
  checkWorkingDirectory();
  if (textStore().freeRoom() != TextStore::kCapacity) fail("room of the text store not given back");
  return 0;
}
