// Drives the console output on a real terminal for the end-to-end tests. Commands arrive as lines
// typed into the terminal (ended by CR), byte arguments in hex:
//   C clearScreen   T<hex> printText   L<hex> printLine   N<n> printCount   W<hex> writeBytes
//   E<hex> echoGlyphs   F function-key line   S0/S1 underline/block   B beep
//   P query the cursor position and print it   H/G hand the terminal over / take it back
//   Q finish and end normally
// Standard output may be redirected, and there may be no terminal at all (commands then come
// from standard input): the console then writes to standard output.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/terminal_session.h"
#include "platform/terminal_writer.h"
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

// Typed input that a cursor query read on its way comes first.
bool readLine(TerminalSession& session, int fd, std::string& line) {
  static std::string pending;
  line.clear();
  for (;;) {
    pending += session.takeStrayInput();
    char c;
    if (!pending.empty()) {
      c = pending.front();
      pending.erase(0, 1);
    } else if (::read(fd, &c, 1) <= 0) {
      return false;
    }
    // LF too: between hand-over and retake the terminal is cooked and turns CR into LF.
    if (c == '\r' || c == '\n') return true;
    line += c;
  }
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
  ConsoleOutput out(*display, session.isThisTerminal(STDOUT_FILENO) ? ConsoleOutput::kNotRedirected
                                                                    : STDOUT_FILENO);
  out.clearScreen();
  out.printLine(TextValue("ready"));

  std::string line;
  // Without a terminal the commands come from standard input.
  const int commands = session.hasTerminal() ? session.fd() : STDIN_FILENO;
  while (readLine(session, commands, line)) {
    if (line.empty()) continue;
    const std::string argument = line.substr(1);
    switch (line[0]) {
      case 'C':
        out.clearScreen();
        break;
      case 'T':
        out.printText(TextValue(fromHex(argument)));
        break;
      case 'L':
        out.printLine(TextValue(fromHex(argument)));
        break;
      case 'N':
        out.printCount(std::stoll(argument));
        break;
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
        const auto position = session.queryCursorPosition();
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
        out.resume(session.queryCursorPosition());
        out.flush();
        break;
      case 'Q':
        out.finish();
        session.restore();
        return 0;
      default:
        break;
    }
  }
  return 1;
}
