/*
 * Runs the program in memory against scripted keys and records what it does. The constructor wires
 * the test's own screen, speaker, key buffer and hand-over into one platform. While `run` is under
 * way, each step the program reports comes back through `observe`, which can feed keys or run
 * actions at that point. Prompts and waits draw on separate key queues, and an exhausted queue
 * throws instead of hanging the test.
 */
#include "support/virtual_program.h"

#include <stdexcept>

#include "runtime/screen_model.h"

namespace klarwort::testing {

VirtualProgram::VirtualProgram(int width, int rows)
    : display_(width, rows),
      console_(display_),
      tune_(speaker_),
      keys_(*this),
      wait_(*this),
      hand_over_(*this),
      release_(released_),
      platform_{console_, keys_, buffer_, break_note_, Keyboard::kPresent, Echo::kOn, true,
                wait_,    tune_, clock_,  programs_,   hand_over_,         release_},
      program_(platform_) {
  program_.traps().setStepObserver([this](const char* step) { observe(step); });
}

VirtualProgram::~VirtualProgram() {
  // The observer captures `this`, so it is taken off before the members it touches go away.
  program_.traps().setStepObserver(nullptr);
  speaker_.releaseAll();
  tune_.shutdown();
}

int VirtualProgram::run(const std::string& command_tail) { return program_.run(command_tail); }

void VirtualProgram::observe(const char* step) {
  steps_.emplace_back(step);
  // Counting starts at 1: the third report of a step looks up {step, 3}, so a script can act on
  // one passing alone. Keys go in before the actions run, so an action already sees their effect.
  const int passing = ++passings_[step];
  const auto keys = step_keys_.find({step, passing});
  if (keys != step_keys_.end()) feed(keys->second);
  const auto actions = step_actions_.find({step, passing});
  if (actions != step_actions_.end()) {
    for (const auto& action : actions->second) action();
  }
}

int VirtualProgram::passings(const std::string& step) const {
  // `find` keeps a step that never happened out of the map; it reads as 0.
  const auto found = passings_.find(step);
  return found == passings_.end() ? 0 : found->second;
}

void VirtualProgram::feed(const std::vector<KeyEvent>& keys) {
  for (const KeyEvent& key : keys) program_.keyboardHook().onKey(key);
}

std::string VirtualProgram::row(int row) const {
  std::string bytes(console_.screen().rowBytes(row));
  while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.pop_back();
  return bytes;
}

std::vector<std::string> VirtualProgram::rows() const {
  std::vector<std::string> shown;
  // Blank rows are dropped, so an index in the result is not a screen row. With 25 rows, this
  // reads 1 to 24.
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
  // Keys left over from an earlier batch, or a noted break, satisfy the prompt without using up a
  // batch.
  if (!owner_.buffer_.empty() || owner_.break_note_.noted()) return;
  if (owner_.prompt_keys_.empty()) throw std::logic_error("the script has no keys for this prompt");
  const auto keys = std::move(owner_.prompt_keys_.front());
  owner_.prompt_keys_.pop_front();
  owner_.feed(keys);
}

void VirtualProgram::ScriptedWait::waitForKey(KeyboardHook&) {
  // Unlike `awaitKey`, this ignores what is already buffered: every wait costs one batch.
  if (owner_.wait_keys_.empty()) throw std::logic_error("the script has no key for this wait");
  const auto keys = std::move(owner_.wait_keys_.front());
  owner_.wait_keys_.pop_front();
  owner_.feed(keys);
}

void VirtualProgram::RecordingHandOver::stopTune() {
  // The log keeps call order; only the two tune calls are also passed on to the real tune.
  owner_.hand_overs_.push_back("stopTune");
  owner_.tune_.stopTune();
}
void VirtualProgram::RecordingHandOver::releaseTerminal() {
  owner_.hand_overs_.push_back("releaseTerminal");
}
void VirtualProgram::RecordingHandOver::stopKeyboard() {
  owner_.hand_overs_.push_back("stopKeyboard");
}
void VirtualProgram::RecordingHandOver::startKeyboard() {
  owner_.hand_overs_.push_back("startKeyboard");
}
std::optional<ScreenPosition> VirtualProgram::RecordingHandOver::retakeTerminal() {
  owner_.hand_overs_.push_back("retakeTerminal");
  return std::nullopt;
}
void VirtualProgram::RecordingHandOver::resetTuneQueue() {
  owner_.hand_overs_.push_back("resetTuneQueue");
  owner_.tune_.resetTuneQueue();
}

}  // namespace klarwort::testing
