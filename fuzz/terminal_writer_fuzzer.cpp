// SPDX-License-Identifier: MIT
// The console's output through the terminal writer into libvterm, operation by operation.
//
// Input: two bytes for the screen's size, then operations: a byte that picks the operation and,
// for the printing ones, a length byte and that many bytes of text. Checked after every
// operation: what the writer sent holds no control character but its own CR, LF, BEL and CSI
// sequences (every byte of a text arrives as a glyph); libvterm's cells and cursor are the screen
// model's; the bells rung are the beeps counted.
#include <fcntl.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/terminal_writer.h"
#include "runtime/console_output.h"
#include "runtime/screen_model.h"

namespace {

[[noreturn]] void fail(const char* what, int row = 0, int column = 0) {
  std::fprintf(stderr, "terminal writer: %s (row %d, column %d)\n", what, row, column);
  std::abort();
}

// Every code point the writer may send as a glyph.
bool isGlyph(char32_t code_point) {
  if (code_point == U' ') return true;
  for (const char32_t glyph : klarwort::kCp437Glyphs) {
    if (glyph != 0 && glyph == code_point) return true;
  }
  return false;
}

// Reads the writer's bytes as the terminal will: UTF-8 glyphs, CR, LF, BEL and CSI sequences of
// parameters, at most one intermediate and a final; nothing else. Returns the bells.
int checkStream(std::string_view bytes) {
  int bells = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead == '\r' || lead == '\n') {
      ++at;
    } else if (lead == '\a') {
      ++bells;
      ++at;
    } else if (lead == 0x1B) {
      if (at + 1 >= bytes.size() || bytes[at + 1] != '[') fail("an escape that is no CSI");
      at += 2;
      while (at < bytes.size() && bytes[at] >= 0x30 && bytes[at] <= 0x3F) ++at;
      if (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] <= 0x2F) ++at;
      if (at >= bytes.size() || bytes[at] < 0x40 || bytes[at] > 0x7E) fail("a CSI cut off");
      ++at;
    } else if (lead < 0x80) {
      if (lead < 0x20 || lead == 0x7F) fail("a control byte reaches the terminal");
      ++at;
    } else {
      const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
      if (length == 0 || at + length > bytes.size()) fail("broken UTF-8");
      char32_t code_point = lead & (0x7F >> length);
      for (std::size_t i = 1; i < length; ++i) {
        code_point = (code_point << 6) | (static_cast<unsigned char>(bytes[at + i]) & 0x3F);
      }
      if (!isGlyph(code_point)) fail("a character that is no glyph of a byte");
      at += length;
    }
  }
  return bells;
}

int bell(void* user) {
  ++*static_cast<int*>(user);
  return 1;
}

class Harness {
 public:
  Harness(int width, int rows) : width_(width), rows_(rows) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) fail("no pipe");
    read_end_ = ends[0];
    write_end_ = ends[1];
    ::fcntl(read_end_, F_SETFL, O_NONBLOCK);
    // A whole frame must fit, or the writer would block on its own pipe.
    ::fcntl(write_end_, F_SETPIPE_SZ, 1 << 20);
    writer_ = std::make_unique<klarwort::TerminalWriter>(write_end_, width, rows);
    console_ = std::make_unique<klarwort::ConsoleOutput>(*writer_);
    vterm_ = vterm_new(rows, width);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    callbacks_.bell = &bell;
    vterm_screen_set_callbacks(screen_, &callbacks_, &bells_);
    vterm_screen_reset(screen_, 1);
  }
  ~Harness() {
    vterm_free(vterm_);
    ::close(read_end_);
    ::close(write_end_);
  }

  klarwort::ConsoleOutput& console() { return *console_; }

  // After an operation: the frame goes out and the terminal must show the model.
  void check() {
    console_->flush();
    std::string bytes;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(read_end_, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    const int bells_sent = checkStream(bytes);
    vterm_input_write(vterm_, bytes.data(), bytes.size());
    if (bells_ != bells_sent) fail("libvterm rang other bells than were sent");
    const klarwort::ScreenModel& model = console_->screen();
    const std::uint64_t beeps = model.beeps() - beeps_seen_;
    beeps_seen_ = model.beeps();
    if (static_cast<std::uint64_t>(bells_sent) != std::min<std::uint64_t>(beeps, 8)) {
      fail("the bells are not the beeps");
    }
    bells_ = 0;
    for (int row = 1; row <= rows_; ++row) {
      for (int column = 1; column <= width_; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        const char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
        const unsigned char byte = model.cell(row, column);
        const char32_t expected = byte == 0 ? U' ' : klarwort::kCp437Glyphs[byte];
        if (shown != expected) fail("libvterm shows another cell", row, column);
      }
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &cursor);
    const klarwort::ScreenPosition at = model.cursor();
    if (cursor.row + 1 != at.row || cursor.col + 1 != std::min(at.column, width_)) {
      fail("libvterm's cursor is elsewhere", cursor.row + 1, cursor.col + 1);
    }
  }

 private:
  int width_;
  int rows_;
  int read_end_ = -1;
  int write_end_ = -1;
  std::unique_ptr<klarwort::TerminalWriter> writer_;
  std::unique_ptr<klarwort::ConsoleOutput> console_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  int bells_ = 0;
  std::uint64_t beeps_seen_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int width = 1 + data[0] % 100;
  const int rows = 2 + data[1] % 40;
  Harness harness(width, rows);
  klarwort::ConsoleOutput& console = harness.console();
  std::size_t at = 2;
  auto text = [&] {
    const std::size_t length = at < size ? data[at++] : 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + at,
                                 std::min(length, size - at));
    at += bytes.size();
    return bytes;
  };
  while (at < size) {
    const std::uint8_t op = data[at++];
    switch (op % 12) {
      case 0: console.printText(text()); break;
      case 1: console.printLine(text()); break;
      case 2: console.printCount(static_cast<std::int64_t>(op) * 1000003 - 77777777); break;
      case 3: console.clearScreen(); break;
      case 4: console.writeBytes(text()); break;
      case 5: console.lineEnd(); break;
      case 6: console.echoGlyphs(text()); break;
      case 7: console.typedLineEnd(); break;
      case 8: {
        const std::string_view place = text();
        if (place.size() >= 2) {
          console.setCursor({1 + static_cast<unsigned char>(place[0]) % (rows - 1),
                             1 + static_cast<unsigned char>(place[1]) % (width + 1)});
        }
        break;
      }
      case 9:
        console.setCursorShape(op & 0x80 ? klarwort::CursorShape::kBlock
                                         : klarwort::CursorShape::kUnderline);
        break;
      case 10: console.beep(); break;
      case 11: console.toggleFunctionKeyLine(); break;
    }
    harness.check();
  }
  return 0;
}
