// SPDX-License-Identifier: MIT
// What the console output costs on a pseudo-terminal: write calls and bytes per operation, and
// the time per operation with the pty drained after each.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/terminal_writer.h"
#include "runtime/console_output.h"

using namespace klarwort;

namespace {

int g_master = -1;

// Ends when a read finds nothing waiting, which needs the master to be non-blocking as main sets
// it; otherwise the last read would wait forever.
std::size_t drain() {
  std::size_t total = 0;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(g_master, buffer, sizeof buffer)) > 0) total += static_cast<std::size_t>(n);
  return total;
}

// One counted run gives the writes and bytes, then 2000 timed runs give the mean. `prepare` goes
// before each, so that every run starts from the same screen.
void measure(const char* name, TerminalWriter& writer, const std::function<void()>& prepare,
             const std::function<void()>& operation) {
  constexpr int kRounds = 2000;
  prepare();
  drain();
  // Read after `prepare` and its drain, so that neither its writes nor its bytes count towards the
  // operation.
  const auto calls = writer.writeCalls();
  operation();
  const auto bytes = drain();
  const auto one_calls = writer.writeCalls() - calls;
  double total_ns = 0;
  for (int i = 0; i < kRounds; ++i) {
    prepare();
    drain();
    const auto start = std::chrono::steady_clock::now();
    operation();
    total_ns +=
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    // Outside the timed span; it keeps output from piling up in the pty, where a full buffer would
    // block the next write.
    drain();
  }
  std::printf("%-34s %3llu write(s) %5zu bytes %9.0f ns\n", name,
              static_cast<unsigned long long>(one_calls), bytes, total_ns / kRounds);
}

}  // namespace

int main() {
  int slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (::openpty(&g_master, &slave, nullptr, nullptr, &size) != 0) return 1;
  // Raw mode turns off output processing, so a newline is not expanded and the drained bytes are
  // those written.
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  ::fcntl(g_master, F_SETFL, ::fcntl(g_master, F_GETFL) | O_NONBLOCK);

  TerminalWriter writer(slave, 80, 25);
  ConsoleOutput out(writer);
  const TextValue line(std::string(70, 'x'));
  const TextValue other(std::string(70, 'y'));
  auto fill = [&](int lines) {
    out.clearScreen();
    for (int i = 0; i < lines; ++i) out.printLine(i % 2 ? other : line);
  };

  std::printf("80x25 pseudo-terminal, raw mode\n");
  measure(
      "printLine, 70 ASCII bytes", writer, [&] { fill(9); }, [&] { out.printLine(line); });
  // 24 lines from the top leave the cursor on row 25, so one more line must scroll; after 9 it
  // need not.
  measure(
      "printLine of an empty line: scroll", writer, [&] { fill(24); },
      [&] { out.printLine(TextValue()); });
  measure(
      "printLine, 70 bytes, with a scroll", writer, [&] { fill(24); },
      [&] { out.printLine(line); });
  measure(
      "clearScreen of a full screen", writer, [&] { fill(24); }, [&] { out.clearScreen(); });
  return 0;
}
