// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>

#include "conversion/tune_player.h"
#include "platform/byte_sink.h"
#include "platform/byte_source.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/program_start.h"
#include "platform/terminal_session.h"
#include "platform/tone_program_speaker.h"
#include "platform/tty_reader.h"
#include "program/klarwort_program.h"
#include "runtime/key_input.h"

namespace klarwort {

/// The real platform: the controlling terminal (or none), standard input and output, the tone
/// program, the system clock and program start. Built first and given back last.
class TerminalPlatform final : private ShellHandOver, private PlatformRelease {
 public:
  TerminalPlatform();
  ~TerminalPlatform() override;

  ProgramPlatform& parts() { return *parts_; }
  /// Starts the reader thread, which hands every key to `hook`.
  void startKeyboard(KeySink& hook);

 private:
  // ShellHandOver
  void releaseTerminal() override;
  void stopKeyboard() override;
  void startKeyboard() override;
  std::optional<ScreenPosition> retakeTerminal() override;
  // PlatformRelease
  void release() override;

  TerminalSession session_;
  std::unique_ptr<Display> display_;
  std::unique_ptr<ConsoleOutput> console_;
  KeyboardBuffer buffer_;
  BreakNote break_note_;
  FdByteSource stdin_bytes_;
  FdByteSink stdout_bytes_;
  std::unique_ptr<KeyInput> keys_;
  ToneProgramSpeaker speaker_;
  TunePlayer tune_;
  SystemClock clock_;
  SystemProgramStart programs_;
  std::unique_ptr<ProgramPlatform> parts_;
  std::unique_ptr<TtyReader> reader_;
  bool released_ = false;
};

}  // namespace klarwort
