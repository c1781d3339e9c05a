// SPDX-License-Identifier: MIT
#include "platform/csi_sequence.h"

namespace klarwort {

Csi parseCsi(std::string_view sequence) {
  Csi csi;
  for (auto& param : csi.params) param.fill(Csi::kAbsent);
  std::string_view body = sequence.substr(2, sequence.size() - 3);
  csi.final = sequence.back();
  if (!body.empty() && body.front() >= '<' && body.front() <= '?') {
    csi.prefix = body.front();
    body.remove_prefix(1);
  }
  int sub = 0;
  if (!body.empty()) csi.count = 1;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      if (csi.count > static_cast<int>(csi.params.size()) || sub >= 4) continue;
      int& value = csi.params[csi.count - 1][sub];
      if (value == Csi::kAbsent) value = 0;
      if (value < 1'000'000) value = value * 10 + (c - '0');
    } else if (c == ';') {
      ++csi.count;
      sub = 0;
    } else if (c == ':') {
      ++sub;
      csi.sub_parameters = true;
    } else if (c >= 0x20 && c <= 0x2F) {
      csi.intermediates = true;
    }
  }
  if (csi.count > static_cast<int>(csi.params.size())) csi.count = csi.params.size();
  return csi;
}

CsiExtent scanCsi(std::string_view in) {
  bool digits_only = true;
  for (std::size_t i = 2; i < in.size(); ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b >= 0x30 && b <= 0x3F) {
      if (b > '9') digits_only = false;
    } else if (b == '$' && digits_only && i > 2 && i < kMaxSequence) {
      // rxvt uses the intermediate `$` as a final; beyond the limit it is the intermediate it is,
      // as for the skip of an over-long sequence.
      return {CsiScan::kComplete, i + 1};
    } else if (b >= 0x20 && b <= 0x2F) {
      digits_only = false;
    } else if (b >= 0x40 && b <= 0x7E) {
      return {CsiScan::kComplete, i + 1};
    } else {
      return {CsiScan::kBroken, i};  // a control byte cuts the sequence off
    }
  }
  return {CsiScan::kIncomplete, in.size()};
}

}  // namespace klarwort
