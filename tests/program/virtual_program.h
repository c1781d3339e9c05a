// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conversion/tune_player.h"
#include "platform/virtual_display.h"
#include "program/klarwort_program.h"
#include "support/queue_memory.h"
#include "support/recording_program_start.h"
#include "support/recording_speaker.h"

namespace klarwort::testing {

/// The whole program on the virtual platform: a virtual screen, scripted keys fed where the
/// program waits for them (prompts and key waits) or at named step boundaries, a recording speaker
/// and tune queue memory, a fixed clock, a recording program start and hand-over. Deterministic:
/// nothing runs on a thread of its own but the tune player, whose speaker the test controls.
class VirtualProgram {
 public:
  explicit VirtualProgram(int width = 80, int rows = 25);
  ~VirtualProgram();

  /// Keys typed when a prompt next finds no key waiting (each group once, in order).
  void typeAtPrompt(std::vector<KeyEvent> keys) { prompt_keys_.push_back(std::move(keys)); }
  /// Keys pressed during the next key wait (each group once, in order).
  void pressAtWait(std::vector<KeyEvent> keys) { wait_keys_.push_back(std::move(keys)); }
  /// Keys pressed just before the n-th passing (from 1) of a named step boundary.
  void pressAtStep(const std::string& step, std::vector<KeyEvent> keys, int passing = 1) {
    step_keys_[{step, passing}] = std::move(keys);
  }
  /// Runs `action` at the n-th passing (from 1) of a named step boundary, after its keys are
  /// pressed and before its check: to look at the screen or the traps there. Several actions at
  /// one passing run in the order they were given.
  void atStep(const std::string& step, std::function<void()> action, int passing = 1) {
    step_actions_[{step, passing}].push_back(std::move(action));
  }

  /// Runs `look` at every prompt that finds no key waiting and at every key wait, before the
  /// script's keys for it go in: to see the screen as the program shows it while it waits.
  void atEachWait(std::function<void()> look) { at_each_wait_ = std::move(look); }

  /// Runs the program. Afterwards every scripted entry the run never came to (step keys and
  /// actions, prompt answers, wait keys) fails the test, named, so that a script aimed at a step
  /// or prompt the run does not reach cannot pass unnoticed.
  int run(const std::string& command_tail = "");

  /// A row of the screen as code page 437 bytes, trailing blanks dropped.
  std::string row(int row) const;
  /// Every row of the text window that is not blank, top to bottom.
  std::vector<std::string> rows() const;
  /// The step boundaries passed, in order.
  const std::vector<std::string>& steps() const { return steps_; }
  int passings(const std::string& step) const;

  ConsoleOutput& console() { return console_; }
  KlarwortProgram& program() { return program_; }
  RecordingSpeaker& speaker() { return speaker_; }
  RecordingProgramStart& programs() { return programs_; }
  /// The memory the tune queues take their room from (the first before the run).
  QueueMemory& queueMemory() { return queue_memory_; }
  /// In the order they came: the hand-over steps of the command shell, each interrupt of the
  /// speaker ("interruptSpeaker") and each request for a tune queue's room ("newTuneQueue").
  const std::vector<std::string>& platformLog() const { return platform_log_; }
  bool released() const { return released_; }
  void setClock(const ClockReading& reading) { clock_.reading = reading; }

 private:
  /// The prompt's keys: the buffer, and when it is empty the next scripted group, fed through the
  /// keyboard hook as the reader thread would.
  class ScriptedKeys : public KeyInput {
   public:
    explicit ScriptedKeys(VirtualProgram& owner) : owner_(owner) {}
    std::vector<KeyEvent> takeWaiting(std::size_t max) override;
    void putBack(std::span<const KeyEvent> keys) override;
    void awaitKey() override;

   private:
    VirtualProgram& owner_;
  };
  class FixedClock : public Clock {
   public:
    ClockReading now() const override { return reading; }
    void pauseBriefly() override {}
    ClockReading reading{2026, 12, 22, 17, 30, 5, 20};
  };
  class RecordingHandOver : public ShellHandOver {
   public:
    explicit RecordingHandOver(VirtualProgram& owner) : owner_(owner) {}
    void releaseTerminal() override;
    void stopKeyboard() override;
    void startKeyboard() override;
    std::optional<ScreenPosition> retakeTerminal() override;

   private:
    VirtualProgram& owner_;
  };
  class Release : public PlatformRelease {
   public:
    explicit Release(bool& released) : released_(released) {}
    void release() override { released_ = true; }

   private:
    bool& released_;
  };

  void feed(const std::vector<KeyEvent>& keys);
  /// At a key wait: the next scripted group, fed through the hook.
  void pressWaitKeys();
  void reportUnusedScript() const;
  void observe(const char* step);

  VirtualDisplay display_;
  ConsoleOutput console_;
  KeyboardBuffer buffer_;
  BreakNote break_note_;
  std::deque<std::vector<KeyEvent>> prompt_keys_;
  std::deque<std::vector<KeyEvent>> wait_keys_;
  std::map<std::pair<std::string, int>, std::vector<KeyEvent>> step_keys_;
  std::map<std::pair<std::string, int>, std::vector<std::function<void()>>> step_actions_;
  std::vector<std::string> steps_;
  std::map<std::string, int> passings_;
  std::vector<std::string> platform_log_;
  std::function<void()> at_each_wait_;
  bool released_ = false;
  RecordingSpeaker speaker_;
  QueueMemory queue_memory_;
  TunePlayer tune_;
  FixedClock clock_;
  RecordingProgramStart programs_;
  ScriptedKeys keys_;
  RecordingHandOver hand_over_;
  Release release_;
  ProgramPlatform platform_;
  KlarwortProgram program_;
};

}  // namespace klarwort::testing
