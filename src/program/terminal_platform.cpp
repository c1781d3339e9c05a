// SPDX-License-Identifier: MIT
#include "program/terminal_platform.h"

#include <unistd.h>

#include <functional>
#include <memory>
#include <utility>

#include "platform/terminal_writer.h"
#include "platform/virtual_display.h"

namespace klarwort {

namespace {

/// Standard input without a terminal. The reader thread then only turns SIGINT into Ctrl+Break,
/// which nothing but a prompt reads: it starts when the first prompt reads, and a SIGINT that
/// came before reaches the prompt through that start.
class StartReaderOnFirstRead final : public KeyInput {
 public:
  StartReaderOnFirstRead(std::unique_ptr<KeyInput> input, std::function<void()> start_reader)
      : input_(std::move(input)), start_reader_(std::move(start_reader)) {}
  std::vector<KeyEvent> takeWaiting(std::size_t max) override {
    if (start_reader_) std::exchange(start_reader_, nullptr)();
    return input_->takeWaiting(max);
  }
  void putBack(std::span<const KeyEvent> keys) override { input_->putBack(keys); }
  void awaitKey() override { input_->awaitKey(); }

 private:
  std::unique_ptr<KeyInput> input_;
  std::function<void()> start_reader_;
};

constexpr auto kCursorReportTimeout = std::chrono::milliseconds(500);
// Terminals answer the device-attribute request that follows the query at once; this only
// bounds the wait on one that answers nothing.
constexpr auto kProtocolQueryTimeout = std::chrono::milliseconds(200);
}  // namespace

TerminalPlatform::TerminalPlatform()
    : stdin_bytes_(STDIN_FILENO),
      stdout_bytes_(STDOUT_FILENO),
      // Beside the program in the build tree, in the libexec directory when installed.
      speaker_({KLARWORT_TONE_PROGRAM, KLARWORT_INSTALLED_TONE_PROGRAM}),
      tune_(
          speaker_, std::pmr::get_default_resource(),
          session_.hasTerminal() ? TunePlayer::Audience::kListening : TunePlayer::Audience::kNone) {
  const bool output_is_terminal = session_.isThisTerminal(STDOUT_FILENO);
  const bool input_is_terminal = session_.isThisTerminal(STDIN_FILENO);
  if (session_.hasTerminal()) {
    display_ = std::make_unique<TerminalWriter>(
        session_.fd(), session_.width(), session_.rows(), [this] { return session_.takeResize(); },
        &session_.outputLock());
  } else {
    display_ = std::make_unique<VirtualDisplay>(session_.width(), session_.rows());
  }
  console_ =
      std::make_unique<ConsoleOutput>(*display_, output_is_terminal ? nullptr : &stdout_bytes_);
  if (input_is_terminal) {
    keys_ = std::make_unique<KeyboardInput>(buffer_, break_note_, [this] { console_->flush(); });
  } else if (session_.hasTerminal()) {
    keys_ = std::make_unique<ByteStreamInput>(stdin_bytes_);
  } else {
    keys_ = std::make_unique<StartReaderOnFirstRead>(
        std::make_unique<ByteStreamInput>(stdin_bytes_), [this] { startKeyboard(); });
  }
  parts_ = std::make_unique<ProgramPlatform>(ProgramPlatform{
      .console = *console_,
      .keys = *keys_,
      .buffer = buffer_,
      .break_note = break_note_,
      .keyboard = session_.hasTerminal() ? Keyboard::kPresent : Keyboard::kAbsent,
      .echo = (input_is_terminal || output_is_terminal) ? Echo::kOn : Echo::kOff,
      .interactive = input_is_terminal && output_is_terminal,
      .tune = tune_,
      .clock = clock_,
      .programs = programs_,
      .hand_over = *this,
      .release = *this,
  });
}

TerminalPlatform::~TerminalPlatform() { release(); }

void TerminalPlatform::startKeyboard(KeySink& hook) {
  reader_ = std::make_unique<TtyReader>(session_.fd(), hook,
                                        [this](std::string_view bytes) { session_.send(bytes); });
  session_.noticeResizeTo(reader_->resizeNoticeFd());
  reader_->watchHandBacks(session_.handBacks());
  // Without a terminal the first read of standard input starts the thread.
  if (!session_.hasTerminal()) return;
  reader_->start();
  if (reader_->queryKeyboardFlags(kProtocolQueryTimeout)) {
    session_.enableKeyboardProtocol();
    reader_->setKeyboardProtocol(true);
  }
  // The session asked for its modes before this query: their answers are in now, if any came.
  session_.noteModes(reader_->takeModeReports());
}

void TerminalPlatform::releaseTerminal() { session_.release(); }

void TerminalPlatform::stopKeyboard() {
  if (reader_) reader_->stop();
}

void TerminalPlatform::startKeyboard() {
  if (reader_) reader_->start();
}

std::optional<ScreenPosition> TerminalPlatform::retakeTerminal() {
  session_.retake();
  if (!reader_ || !session_.hasTerminal()) return std::nullopt;
  const auto report = reader_->requestCursorReport(kCursorReportTimeout);
  session_.noteModes(reader_->takeModeReports());
  if (!report) return std::nullopt;
  return ScreenPosition{report->row, report->column};
}

void TerminalPlatform::release() {
  if (released_) return;
  released_ = true;
  if (reader_) reader_->stop();
  console_->finish();
  session_.restore();
}

}  // namespace klarwort
