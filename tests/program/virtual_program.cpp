// SPDX-License-Identifier: MIT
#include "program/virtual_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "runtime/screen_model.h"

namespace klarwort::testing {

namespace {

// Scripted keys as a test names them: printable bytes as they are, other bytes in hex, function
// keys by name, other keys that yield no byte by their number.
std::string describe(const std::vector<KeyEvent>& keys) {
  std::string text = "\"";
  for (const KeyEvent& key : keys) {
    // The longest text, "<key " with a negative ten-digit int and ">", needs 18 bytes with its
    // terminator, so 24 are enough.
    char name[24];
    // Only printable ASCII goes in as it is: 0x41 becomes A, while 0x0D becomes \x0D and bytes
    // from 0x7F up are shown in hex too.
    if (key.byte && *key.byte >= 0x20 && *key.byte < 0x7F) {
      std::snprintf(name, sizeof name, "%c", *key.byte);
    } else if (key.byte) {
      std::snprintf(name, sizeof name, "\\x%02X", static_cast<unsigned>(*key.byte));
    } else if (key.key >= Key::kF1 && key.key <= Key::kF12) {
      // Counts from kF1, so kF1 + 2 gives <F3>; this needs the function keys to be consecutive in
      // Key.
      std::snprintf(name, sizeof name, "<F%d>",
                    static_cast<int>(key.key) - static_cast<int>(Key::kF1) + 1);
    } else if (key.alt_character != 0) {
      std::snprintf(name, sizeof name, "<Alt+%c>", key.alt_character);
    } else {
      std::snprintf(name, sizeof name, "<key %d>", static_cast<int>(key.key));
    }
    text += name;
  }
  return text + "\"";
}

}  // namespace

// Members are built in the order the header declares them, not the order of this list. program_
// has to stay last, after platform_ and everything platform_ refers to.
VirtualProgram::VirtualProgram(int width, int rows)
    : display_(width, rows),
      console_(display_),
      tune_(speaker_, &queue_memory_),
      keys_(*this),
      hand_over_(*this),
      release_(released_),
      platform_{
          .console = console_,
          .keys = keys_,
          .buffer = buffer_,
          .break_note = break_note_,
          .keyboard = Keyboard::kPresent,
          .echo = Echo::kOn,
          .interactive = true,
          .tune = tune_,
          .clock = clock_,
          .programs = programs_,
          .hand_over = hand_over_,
          .release = release_,
      },
      program_(platform_) {
  // The first queue is set up before the run; only those that follow go into the log.
  speaker_.onInterrupt([this] { platform_log_.emplace_back("interruptSpeaker"); });
  queue_memory_.onRequest([this] { platform_log_.emplace_back("newTuneQueue"); });
  program_.traps().setStepObserver([this](const char* step) { observe(step); });
  program_.keyboardHook().setWaitObserver([this] { pressWaitKeys(); });
}

// The observers capture this, so they are detached first. Held sounds are let go before the tune
// player shuts down, so that its thread is not left waiting in the speaker.
VirtualProgram::~VirtualProgram() {
  program_.traps().setStepObserver(nullptr);
  program_.keyboardHook().setWaitObserver(nullptr);
  speaker_.releaseAll();
  tune_.shutdown();
}

int VirtualProgram::run(const std::string& command_tail) {
  const int status = program_.run(command_tail);
  // Reached only when the run returns: an exception leaving it, such as a script that ran out of
  // keys, skips this report.
  reportUnusedScript();
  return status;
}

void VirtualProgram::reportUnusedScript() const {
  for (const auto& [at, keys] : step_keys_) {
    // Step entries stay in the map after use, so the count tells whether they were reached: keys
    // for passing 3 are reported if the step was passed twice.
    if (passings(at.first) >= at.second) continue;
    ADD_FAILURE() << "keys " << describe(keys) << " scripted at passing " << at.second
                  << " of step " << at.first << " were never pressed: the run passed it "
                  << passings(at.first) << " times";
  }
  for (const auto& [at, actions] : step_actions_) {
    if (passings(at.first) >= at.second) continue;
    ADD_FAILURE() << actions.size() << " action(s) scripted at passing " << at.second << " of step "
                  << at.first << " never ran: the run passed it " << passings(at.first) << " times";
  }
  // Groups are removed as they are taken, so whatever is left was never used.
  for (const auto& keys : prompt_keys_) {
    ADD_FAILURE() << "prompt answer " << describe(keys) << " was never typed: no prompt took it";
  }
  for (const auto& keys : wait_keys_) {
    ADD_FAILURE() << "wait keys " << describe(keys) << " were never pressed: no key wait took them";
  }
}

void VirtualProgram::observe(const char* step) {
  steps_.emplace_back(step);
  // Incremented before the lookups, so the first passing is 1. Counts are not reset between runs.
  const int passing = ++passings_[step];
  const auto keys = step_keys_.find({step, passing});
  if (keys != step_keys_.end()) feed(keys->second);
  const auto actions = step_actions_.find({step, passing});
  if (actions != step_actions_.end()) {
    // An action may script later passings, but must not add one to this same passing: that could
    // reallocate the vector being walked.
    for (const auto& action : actions->second) action();
  }
}

int VirtualProgram::passings(const std::string& step) const {
  const auto found = passings_.find(step);
  return found == passings_.end() ? 0 : found->second;
}

void VirtualProgram::feed(const std::vector<KeyEvent>& keys) {
  // Goes through the hook rather than straight into buffer_, so scripted keys get the hook's
  // handling.
  for (const KeyEvent& key : keys) program_.keyboardHook().onKey(key);
}

std::string VirtualProgram::row(int row) const {
  std::string bytes(console_.screen().rowBytes(row));
  while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.pop_back();
  return bytes;
}

std::vector<std::string> VirtualProgram::rows() const {
  std::vector<std::string> shown;
  // With 25 rows this looks at 1 to 24. Blank rows are skipped, so an index in the result is not a
  // row number.
  for (int r = 1; r < console_.screen().rows(); ++r) {
    if (!console_.screen().rowIsBlank(r)) shown.push_back(row(r));
  }
  return shown;
}

std::vector<KeyEvent> VirtualProgram::ScriptedKeys::takeWaiting(std::size_t max) {
  return owner_.buffer_.takeUpTo(max);
}

void VirtualProgram::ScriptedKeys::putBack(std::span<const KeyEvent> keys) {
  owner_.buffer_.putBack(keys);
}

void VirtualProgram::ScriptedKeys::awaitKey() {
  // A noted break ends the wait as a key does, and no scripted group is used up.
  if (!owner_.buffer_.empty() || owner_.break_note_.noted()) return;
  if (owner_.at_each_wait_) owner_.at_each_wait_();
  // Checked after the look, which may itself still add an answer. Throwing ends a wait that no
  // other key source could end.
  if (owner_.prompt_keys_.empty()) throw std::logic_error("the script has no keys for this prompt");
  const auto keys = std::move(owner_.prompt_keys_.front());
  owner_.prompt_keys_.pop_front();
  owner_.feed(keys);
}

void VirtualProgram::pressWaitKeys() {
  // Unlike awaitKey, this does not check the buffer first: every call uses up one group.
  if (at_each_wait_) at_each_wait_();
  if (wait_keys_.empty()) throw std::logic_error("the script has no key for this wait");
  const auto keys = std::move(wait_keys_.front());
  wait_keys_.pop_front();
  feed(keys);
}

void VirtualProgram::RecordingHandOver::releaseTerminal() {
  owner_.platform_log_.emplace_back("releaseTerminal");
}
void VirtualProgram::RecordingHandOver::stopKeyboard() {
  owner_.platform_log_.emplace_back("stopKeyboard");
}
void VirtualProgram::RecordingHandOver::startKeyboard() {
  owner_.platform_log_.emplace_back("startKeyboard");
}
std::optional<ScreenPosition> VirtualProgram::RecordingHandOver::retakeTerminal() {
  owner_.platform_log_.emplace_back("retakeTerminal");
  // No cursor position is reported, as there is no real terminal to ask.
  return std::nullopt;
}

}  // namespace klarwort::testing
