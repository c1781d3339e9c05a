// SPDX-License-Identifier: MIT
// Takes the terminal, says so, and then overflows its stack on purpose: the end-to-end tests see
// that the terminal is given back all the same.
#include <unistd.h>

#include "platform/terminal_session.h"

namespace {

// Each call keeps a frame the compiler cannot drop, and the recursion has no end it can see.
int deeper(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (frame[0] == 1 && depth == -1) return 0;
  return deeper(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char**) {
  klarwort::TerminalSession session;
  session.send("taken\r\n");
  return deeper(argc);
}
