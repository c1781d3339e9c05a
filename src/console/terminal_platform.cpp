/*
 * Joins the terminal session, display, keyboard and speaker into the one set of parts the program
 * runs on. The constructor picks a terminal or a redirected route for input and output separately,
 * so one can be redirected while the other is not. No key reader exists until startKeyboard is
 * called with a hook; the later stop, start and retake calls work on that same reader. Release
 * happens once, explicitly or from the destructor.
 */
#include "console/terminal_platform.h"

#include <unistd.h>

#include "platform/pause.h"
#include "platform/terminal_writer.h"
#include "platform/virtual_display.h"

namespace klarwort {

namespace {
// Bounds the wait for the cursor position in retakeTerminal, which then reports no position.
constexpr auto kCursorReportTimeout = std::chrono::milliseconds(500);
// Terminals answer the device-attribute request that follows the query at once; this only
// bounds the wait on one that answers nothing.
constexpr auto kProtocolQueryTimeout = std::chrono::milliseconds(200);
}  // namespace

TerminalPlatform::TerminalPlatform() : stdin_bytes_(STDIN_FILENO), tune_(speaker_) {
  const bool output_is_terminal = session_.isThisTerminal(STDOUT_FILENO);
  const bool input_is_terminal = session_.isThisTerminal(STDIN_FILENO);
  if (session_.hasTerminal()) {
    display_ = std::make_unique<TerminalWriter>(session_.fd(), session_.width(), session_.rows(),
                                                [this] { return session_.takeResize(); });
  } else {
    display_ = std::make_unique<VirtualDisplay>(session_.width(), session_.rows());
  }
  // Redirected output is passed on as a descriptor next to the display, so the console still has a
  // display to draw on.
  console_ = std::make_unique<ConsoleOutput>(
      *display_, output_is_terminal ? ConsoleOutput::kNotRedirected : STDOUT_FILENO);
  if (input_is_terminal) {
    keys_ = std::make_unique<KeyboardInput>(buffer_, break_note_, [this] { console_->flush(); });
  } else {
    keys_ = std::make_unique<ByteStreamInput>(stdin_bytes_);
  }
  parts_ = std::make_unique<ProgramPlatform>(ProgramPlatform{
      *console_, *keys_, buffer_, break_note_,
      session_.hasTerminal() ? Keyboard::kPresent : Keyboard::kAbsent,
      (input_is_terminal || output_is_terminal) ? Echo::kOn : Echo::kOff,
      input_is_terminal && output_is_terminal, *this, tune_, clock_, programs_, *this, *this});
}

TerminalPlatform::~TerminalPlatform() { release(); }

void TerminalPlatform::startKeyboard(KeySink& hook) {
  reader_ = std::make_unique<TtyReader>(session_.fd(), hook,
                                        [this](std::string_view bytes) { session_.send(bytes); });
  // The notice goes to a descriptor the reader owns, so the reader has to be created first.
  session_.noticeResizeTo(reader_->resizeNoticeFd(), TtyReader::kResizeNotice);
  reader_->start();
  if (!session_.hasTerminal()) return;
  // The protocol is switched on only after the terminal has answered the query; otherwise session
  // and reader both stay with plain key bytes.
  if (reader_->queryKeyboardFlags(kProtocolQueryTimeout)) {
    session_.enableKeyboardProtocol();
    reader_->setKeyboardProtocol(true);
  }
  // The session asked for its modes before this query: their answers are in now, if any came.
  session_.noteModes(reader_->takeModeReports());
}

void TerminalPlatform::waitForKey(KeyboardHook& hook) {
  // A change of size redraws the whole screen, clipped to the terminal, and the wait goes on.
  hook.waitForKey([this] { console_->flush(); });
}

void TerminalPlatform::pauseBriefly() { klarwort::pauseBriefly(); }

void TerminalPlatform::stopTune() { tune_.stopTune(); }

void TerminalPlatform::releaseTerminal() { session_.release(); }

void TerminalPlatform::stopKeyboard() {
  if (reader_) reader_->stop();
}

void TerminalPlatform::startKeyboard() {
  if (reader_) reader_->start();
}

// Gives no position without a reader, without a terminal, or when no report arrives in time.
std::optional<ScreenPosition> TerminalPlatform::retakeTerminal() {
  session_.retake();
  if (!reader_ || !session_.hasTerminal()) return std::nullopt;
  const auto report = reader_->requestCursorReport(kCursorReportTimeout);
  // Taken before the report is tested, so mode answers are noted even when the cursor report is
  // missing.
  session_.noteModes(reader_->takeModeReports());
  if (!report) return std::nullopt;
  return ScreenPosition{report->row, report->column};
}

void TerminalPlatform::resetTuneQueue() { tune_.resetTuneQueue(); }

// The flag is set first, so a second call does nothing. The reader stops before the console
// finishes its output, and the terminal is restored last because that output may still need it.
void TerminalPlatform::release() {
  if (released_) return;
  released_ = true;
  if (reader_) reader_->stop();
  console_->finish();
  session_.restore();
}

}  // namespace klarwort
