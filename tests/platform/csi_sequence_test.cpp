// SPDX-License-Identifier: MIT
#include "platform/csi_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace klarwort {
namespace {

// Checks the two steps of reading a CSI sequence: scanCsi tells how many bytes belong to it and
// whether it is whole, and parseCsi splits a whole one into prefix, parameters, sub-parameters and
// final byte. Tables drive both, and the last test covers what Csi::get answers for parameters
// that are not there.
TEST(CsiSequence, ScanFindsTheEndOrTheCut) {
  struct Row {
    std::string bytes;
    CsiScan status;
    // A complete sequence counts up to its final byte, so the x after "\x1b[1;5R" is left out of
    // the 6. A broken one stops before the offending byte: "\x1b[12\r" gives 4.
    std::size_t length;
  };
  const Row rows[] = {
      {"\x1b[A", CsiScan::kComplete, 3},
      {"\x1b[1;5Rx", CsiScan::kComplete, 6},
      {"\x1b[?1;2c", CsiScan::kComplete, 7},
      {"\x1b[2$", CsiScan::kComplete, 4},          // rxvt's Shift form ends at the `$`
      {"\x1b[?2004;1$y", CsiScan::kComplete, 11},  // after other bytes `$` is an intermediate
      {"\x1b[$", CsiScan::kIncomplete, 3},         // no number before it: `$` is no final
      {"\x1b[12;3", CsiScan::kIncomplete, 6},
      {"\x1b[12\r", CsiScan::kBroken, 4},
      {"\x1b[1\x1b[A", CsiScan::kBroken, 3},
  };
  for (const Row& row : rows) {
    const CsiExtent extent = scanCsi(row.bytes);
    // Dropping the Esc keeps a failure message from steering the terminal it is printed on.
    EXPECT_EQ(extent.status, row.status) << row.bytes.substr(1);
    EXPECT_EQ(extent.length, row.length) << row.bytes.substr(1);
  }
}

TEST(CsiSequence, ParseTakesPrefixParametersAndSubParameters) {
  struct Row {
    std::string sequence;
    char prefix;
    char final;
    // At most 8 parameters are kept: the row with ten of them expects 8, and the last two are
    // lost.
    int count;
    std::vector<std::vector<int>> params;  // as `get` answers them, kAbsent for a missing one
    bool sub_parameters;
    bool intermediates;
  };
  constexpr int kNone = Csi::kAbsent;
  // An empty parameter still counts, so ";5" makes two. Huge numbers stop at 9999999 instead of
  // overflowing.
  const Row rows[] = {
      {"\x1b[A", 0, 'A', 0, {}, false, false},
      {"\x1b[1;5A", 0, 'A', 2, {{1}, {5}}, false, false},
      {"\x1b[;5~", 0, '~', 2, {{kNone}, {5}}, false, false},
      {"\x1b[97:65;2:3u", 0, 'u', 2, {{97, 65}, {2, 3}}, true, false},
      {"\x1b[97;1;97:98u", 0, 'u', 3, {{97}, {1}, {97, 98}}, true, false},
      {"\x1b[?62;22c", '?', 'c', 2, {{62}, {22}}, false, false},
      {"\x1b[>1;2c", '>', 'c', 2, {{1}, {2}}, false, false},
      {"\x1b[?2004;2$y", '?', 'y', 2, {{2004}, {2}}, false, true},
      {"\x1b[1;2;3;4;5;6;7;8;9;10~",
       0,
       '~',
       8,
       {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}},
       false,
       false},
      {"\x1b[99999999999~", 0, '~', 1, {{9999999}}, false, false},
  };
  for (const Row& row : rows) {
    const Csi csi = parseCsi(row.sequence);
    const std::string name = row.sequence.substr(1);
    EXPECT_EQ(csi.prefix, row.prefix) << name;
    EXPECT_EQ(csi.final, row.final) << name;
    EXPECT_EQ(csi.count, row.count) << name;
    EXPECT_EQ(csi.sub_parameters, row.sub_parameters) << name;
    EXPECT_EQ(csi.intermediates, row.intermediates) << name;
    for (std::size_t index = 0; index < row.params.size(); ++index) {
      for (std::size_t sub = 0; sub < row.params[index].size(); ++sub) {
        EXPECT_EQ(csi.get(static_cast<int>(index), static_cast<int>(sub)), row.params[index][sub])
            << name << " parameter " << index << ":" << sub;
      }
    }
  }
}

TEST(CsiSequence, AMissingParameterGivesTheFallback) {
  const Csi csi = parseCsi("\x1b[;5R");
  EXPECT_EQ(csi.get(0, 0, 1), 1);
  // Parameter 0 is empty, 2 lies past the count and 1 has no second sub-parameter, so only this
  // call ignores its fallback.
  EXPECT_EQ(csi.get(1, 0, 1), 5);
  EXPECT_EQ(csi.get(2, 0, 7), 7);
  EXPECT_EQ(csi.get(1, 1, 9), 9);
}

}  // namespace
}  // namespace klarwort
