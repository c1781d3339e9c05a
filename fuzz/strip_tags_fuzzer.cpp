// SPDX-License-Identifier: MIT
// stripTags against a small reference: every run from "<" to the next ">" goes, an unclosed "<"
// drops the rest of the text, and every other ">" goes too.
//
// Input: the first byte tells how often the rest is repeated (1 to 256 times, up to the value
// limit, so that the store can run out); the rest is the page. Checked: the stripped and the
// result texts are the reference's; when the store runs out (14, the only failure possible),
// each holds the start of the reference's; the store's room is exactly what the values hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "conversion/tag_stripper.h"
#include "runtime/text_store.h"

namespace {

using klarwort::TextStore;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "stripTags: %s\n", what);
  std::abort();
}

// Pass 1 keeps the ">" that closes a tag; pass 2 drops every ">".
std::string referenceStripped(std::string_view html) {
  std::string stripped;
  std::size_t at = 0;
  while (at < html.size()) {
    if (html[at] != '<') {
      stripped += html[at++];
      continue;
    }
    at = html.find('>', at + 1);
    if (at == std::string_view::npos) break;
  }
  return stripped;
}

std::string withoutCloses(std::string_view stripped) {
  std::string result;
  for (const char byte : stripped) {
    if (byte != '>') result += byte;
  }
  return result;
}

bool startsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view piece(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string html;
  for (int copy = 0; copy <= data[0] && html.size() + piece.size() <= 32767; ++copy) html += piece;

  const std::string stripped = referenceStripped(html);
  const std::string result = withoutCloses(stripped);
  {
    klarwort::ProgramState state;
    klarwort::StepBoundary boundary;
    state.html_text = klarwort::TextValue(html);
    bool failed = false;
    try {
      klarwort::stripTags(state, boundary);
    } catch (const klarwort::RunTimeError& failure) {
      if (failure.number() != 14) fail("a failure other than a full store");
      failed = true;
    }
    const std::string_view got_stripped = state.stripped_text.view();
    const std::string_view got_result = state.result_text.view();
    if (failed) {
      if (!startsWith(stripped, got_stripped) || !startsWith(result, got_result)) {
        fail("a failed pass leaves what the reference does not begin with");
      }
    } else if (got_stripped != stripped || got_result != result) {
      fail("the texts differ from the reference");
    }
    const std::int32_t held = TextStore::roomFor(html.size()) +
                              TextStore::roomFor(got_stripped.size()) +
                              TextStore::roomFor(got_result.size());
    if (klarwort::textStore().freeRoom() != TextStore::kCapacity - held) {
      fail("the store's room is not what the values hold");
    }
  }
  if (klarwort::textStore().freeRoom() != TextStore::kCapacity) fail("room not given back");
  return 0;
}
