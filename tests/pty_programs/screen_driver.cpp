// SPDX-License-Identifier: MIT
// Drives the console output on a real terminal for the end-to-end tests. Commands arrive as lines
// typed into the terminal (ended by CR), byte arguments in hex:
//   C clearScreen   T<hex> printText   L<hex> printLine   N<n> printCount   W<hex> writeBytes
//   E<hex> echoGlyphs   F function-key line   S0/S1 underline/block   B beep
//   P query the cursor position and print it   H/G hand the terminal over / take it back
//   Q finish and end normally
// Standard output may be redirected, and there may be no terminal at all (commands then come
// from standard input): the console then writes to standard output.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/byte_sink.h"
#include "platform/terminal_session.h"
#include "platform/terminal_writer.h"
#include "platform/tty_reader.h"
#include "platform/virtual_display.h"
#include "runtime/console_output.h"

using namespace klarwort;

namespace {

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// The commands as the reader thread decodes them from the terminal: each key's byte, CR or LF
// (the terminal is cooked while it is handed over) ending a line.
class CommandLines final : public KeySink {
 public:
  void onKey(const KeyEvent& event) override {
    if (event.release || !event.byte) return;
    std::lock_guard lock(mutex_);
    bytes_ += static_cast<char>(*event.byte);
    arrived_.notify_all();
  }
  bool next(std::string& line) {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return bytes_.find_first_of("\r\n") != std::string::npos; });
    const std::size_t end = bytes_.find_first_of("\r\n");
    line = bytes_.substr(0, end);
    bytes_.erase(0, end + 1);
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string bytes_;
};

// Without a terminal the commands come from standard input, a line at a time.
bool readStandardInput(std::string& line) {
  line.clear();
  char c;
  while (::read(STDIN_FILENO, &c, 1) == 1) {
    if (c == '\r' || c == '\n') return true;
    line += c;
  }
  return false;
}

std::optional<ScreenPosition> cursorPosition(TtyReader& reader) {
  const auto report = reader.requestCursorReport(std::chrono::milliseconds(500));
  if (!report) return std::nullopt;
  return ScreenPosition{report->row, report->column};
}

}  // namespace

int main() {
  TerminalSession session;
  std::unique_ptr<Display> display;
  if (session.hasTerminal()) {
    display = std::make_unique<TerminalWriter>(session.fd(), session.width(), session.rows(),
                                               [&] { return session.takeResize(); });
  } else {
    display = std::make_unique<VirtualDisplay>(session.width(), session.rows());
  }
  FdByteSink standard_output(STDOUT_FILENO);
  ConsoleOutput out(*display, session.isThisTerminal(STDOUT_FILENO) ? nullptr : &standard_output);
  out.clearScreen();
  out.printLine(TextValue("ready"));

  CommandLines lines;
  TtyReader reader(session.fd(), lines, [&](std::string_view bytes) { session.send(bytes); });
  if (session.hasTerminal()) reader.start();
  std::string line;
  while (session.hasTerminal() ? lines.next(line) : readStandardInput(line)) {
    if (line.empty()) continue;
    const std::string argument = line.substr(1);
    switch (line[0]) {
      case 'C': out.clearScreen(); break;
      case 'T': out.printText(TextValue(fromHex(argument))); break;
      case 'L': out.printLine(TextValue(fromHex(argument))); break;
      case 'N': out.printCount(std::stoll(argument)); break;
      case 'W':
        out.writeBytes(fromHex(argument));
        out.flush();
        break;
      case 'E':
        out.echoGlyphs(fromHex(argument));
        out.flush();
        break;
      case 'F':
        out.toggleFunctionKeyLine();
        out.flush();
        break;
      case 'S':
        out.setCursorShape(argument == "1" ? CursorShape::kBlock : CursorShape::kUnderline);
        out.flush();
        break;
      case 'B':
        out.beep();
        out.flush();
        break;
      case 'P': {
        const auto position = cursorPosition(reader);
        std::string report = "P";
        if (position)
          report += std::to_string(position->row) + ";" + std::to_string(position->column);
        out.printLine(TextValue(report + "|"));
        break;
      }
      case 'H':
        out.flush();
        session.release();
        break;
      case 'G':
        session.retake();
        out.resume(cursorPosition(reader));
        out.flush();
        break;
      case 'Q':
        reader.stop();
        out.finish();
        session.restore();
        return 0;
      default: break;
    }
  }
  return 1;
}
