// SPDX-License-Identifier: MIT
// The key decoder over arbitrary bytes that arrive in arbitrary chunks at arbitrary times.
//
// Input: a series of chunks, each a header byte (bits 0-3: the chunk's length, bits 4-6: the time
// step before it, bit 7: whether a cursor report is expected from then on), then its bytes.
// Checked: every event is of a known kind; a pending sequence always has a deadline and nothing
// stays pending after a long pause; and chunks that arrive together decode exactly as the same
// bytes in one read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace {

using klarwort::KeyDecoder;
using klarwort::TerminalInput;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kSteps[] = {0ms, 1ms, 10ms, 49ms, 50ms, 51ms, 200ms, 5s};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "key decoder: %s\n", what);
  std::abort();
}

void checkKnown(const std::vector<TerminalInput>& inputs) {
  constexpr std::uint8_t kAllModifiers =
      klarwort::modifier::kShift | klarwort::modifier::kAlt | klarwort::modifier::kCtrl;
  for (const TerminalInput& input : inputs) {
    const auto* key = std::get_if<klarwort::KeyEvent>(&input);
    if (key == nullptr) continue;
    if (key->key > klarwort::Key::kOther) fail("a key of no known kind");
    if ((key->modifiers & ~kAllModifiers) != 0) fail("a modifier a PC keyboard lacks");
    if (key->alt_character != 0 && key->byte) fail("Alt with a letter that still yields a byte");
    if (key->key != klarwort::Key::kCharacter && key->alt_character != 0) {
      fail("an Alt letter on a key that is no character");
    }
  }
}

void append(std::vector<TerminalInput>& to, const std::vector<TerminalInput>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  KeyDecoder timed;
  KeyDecoder together;
  std::vector<TerminalInput> from_chunks;
  std::string all;
  KeyDecoder::TimePoint now{};
  const KeyDecoder::TimePoint start = now;

  std::size_t at = 0;
  while (at < input.size()) {
    const auto header = static_cast<unsigned char>(input[at++]);
    const std::string_view chunk = input.substr(at, header & 0x0F);
    at += chunk.size();
    now += kSteps[(header >> 4) & 0x07];
    timed.expectCursorReport((header & 0x80) != 0);

    const std::vector<TerminalInput> got = timed.feed(chunk, now);
    checkKnown(got);
    if (timed.hasPending() != timed.deadline().has_value()) fail("pending without a deadline");
    if (timed.deadline() && *timed.deadline() > now + KeyDecoder::kDefaultEscapeTimeout) {
      fail("a deadline beyond the escape timeout");
    }
    checkKnown(timed.expire(now));

    append(from_chunks, together.feed(chunk, start));
    all += chunk;
  }
  checkKnown(timed.expire(now + 1h));
  if (timed.hasPending() || timed.deadline()) fail("bytes still pending after a long pause");

  // However the reads cut the bytes, they decode the same.
  append(from_chunks, together.flush());
  KeyDecoder whole;
  std::vector<TerminalInput> at_once = whole.feed(all, start);
  append(at_once, whole.flush());
  if (from_chunks != at_once) fail("chunks decode otherwise than the same bytes in one read");
  if (together.hasPending() || whole.hasPending()) fail("bytes pending after a flush");
  return 0;
}
