// SPDX-License-Identifier: MIT
#include "platform/terminal_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/console_output.h"
#include "support/pipe_capture.h"

namespace klarwort {
namespace {

// The writer on a pipe: the bytes it sends, exactly.
class TerminalWriterTest : public ::testing::Test {
 protected:
  TerminalWriterTest() : writer_(pipe_.writeEnd(), 80, 25), out_(writer_) {}
  std::string sent() { return pipe_.take(); }

  // Declaration order matters: the writer is built on the pipe's write end and the console output
  // on the writer, and destruction runs in reverse.
  testing::PipeCapture pipe_;
  TerminalWriter writer_;
  ConsoleOutput out_;
};

TEST_F(TerminalWriterTest, NoByteOfATextReachesTheTerminalAsAControl) {
  out_.clearScreen();
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  out_.echoGlyphs(every_byte);
  out_.flush();
  const std::string bytes = sent();
  // Take out the writer's own controls; nothing else below 0x20, nor 0x7F, may remain.
  std::string rest;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b') {
      ASSERT_EQ(bytes[i + 1], '[');
      // Steps past ESC and '[', then over the parameter bytes to the final byte, which the loop's
      // own ++i skips. For ESC [ 2 J at index 0, i goes to 2, then 3, and the scan resumes at 4.
      i += 2;
      while (bytes[i] >= 0x20 && bytes[i] <= 0x3F) ++i;
      continue;
    }
    if (bytes[i] == '\r' || bytes[i] == '\n') continue;
    rest += bytes[i];
  }
  // Taken as unsigned char, UTF-8 bytes from 0x80 up stay positive; as signed char they would fail
  // the lower bound.
  for (unsigned char c : rest) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << int(c);
  EXPECT_NE(rest.find("\u2190"), std::string::npos) << "0x1B as its arrow";
  EXPECT_NE(rest.find("\u2302"), std::string::npos) << "0x7F as its house";
}

TEST_F(TerminalWriterTest, EachOperationIsOneWriteOfWhatChanged) {
  out_.clearScreen();
  // Ten lines fill rows 1 to 10, so the first case prints on row 11, which the second case
  // rewrites.
  for (int i = 0; i < 10; ++i) out_.printLine(TextValue(std::string(70, 'a' + i)));
  sent();

  struct Case {
    const char* name;
    std::function<void()> operation;
    std::size_t most_bytes;
  };
  // The cases share one screen and run in this order, each from the state the one before left.
  const Case kCases[] = {
      {"70-byte line", [&] { out_.printLine(TextValue(std::string(70, 'x'))); }, 70 + 12},
      {"same line again, one byte changed",
       [&] {
         out_.setCursor({11, 1});
         out_.printLine(TextValue(std::string(35, 'x') + "y" + std::string(34, 'x')));
       },
       12},
      {"count", [&] { out_.printCount(12345); }, 7 + 12},
      {"fill the window",
       [&] {
         // Each of the 13 lines may take a write of its own, so the check below allows this case
         // 13 calls.
         for (int i = 0; i < 13; ++i) out_.printLine(TextValue("f"));
       },
       200},
      {"a scroll", [&] { out_.printLine(TextValue()); }, 16},
      {"a line with a scroll", [&] { out_.printLine(TextValue(std::string(70, 's'))); }, 70 + 16},
      {"clear", [&] { out_.clearScreen(); }, 16},
  };
  for (const auto& c : kCases) {
    const auto calls = writer_.writeCalls();
    c.operation();
    const std::string bytes = sent();
    // The std::string on the right makes this compare text, not pointers.
    EXPECT_LE(writer_.writeCalls() - calls, c.name == std::string("fill the window") ? 13u : 1u)
        << c.name;
    EXPECT_LE(bytes.size(), c.most_bytes) << c.name << ": " << ::testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace klarwort
