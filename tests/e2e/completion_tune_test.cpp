// SPDX-License-Identifier: MIT
// The completion tune of the whole program on a terminal, recorded through ALSA's file device and
// held against a recording made once, so no change of the start-up or the speaker's loading can
// alter a sample of it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

using testing::PtyTerminal;
using testing::TempDir;

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(in), {}};
}

TEST(CompletionTune, TheRecordedTuneIsByteForByteTheFixture) {
  const std::string expected =
      fileBytes(std::filesystem::path(KLARWORT_SOURCE_DIR) / "tests/fixtures/tune/completion.wav");
  ASSERT_GT(expected.size(), 44u) << "the recorded tune fixture is missing";

  TempDir dir;
  dir.write("x.htm", "<p>Hallo</p>\r\n");
  const std::filesystem::path wav = dir.path() / "tune.wav";
  const std::vector<std::string> environment = PtyTerminal::defaultEnvironment(
      {"ALSA_CONFIG_PATH=" KLARWORT_SOURCE_DIR "/tests/alsa-capture.conf",
       "AUDIO_CAPTURE_WAV=" + wav.string()});

  PtyTerminal term(25, 80);
  term.start(KLARWORT_BINARY_DIR "/klarwort", {"x.htm"}, environment, dir.path().string());
  ASSERT_TRUE(term.waitForText("Have a nice DOS...")) << term.screenText();
  // The program waits for a key while the tune plays; a key pressed before its last sample is
  // handed on would cut it short.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  const auto recorded_size = [&] {
    std::error_code no_file;
    const auto size = std::filesystem::file_size(wav, no_file);
    return no_file ? 0 : size;
  };
  while (recorded_size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
    term.waitFor([] { return false; }, std::chrono::milliseconds(10));
  }
  term.send(" ");
  ASSERT_TRUE(term.waitForExit());
  EXPECT_EQ(term.exitStatus(), 0);
  const std::string recorded = fileBytes(wav);
  EXPECT_EQ(recorded.size(), expected.size());
  EXPECT_TRUE(recorded == expected) << "the recorded tune differs from the fixture";
}

}  // namespace
}  // namespace klarwort
