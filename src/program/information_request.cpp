// SPDX-License-Identifier: MIT
#include "program/information_request.h"

namespace klarwort {

namespace {

// Plain ASCII, so that it reads the same in any character set the terminal uses.
constexpr std::string_view kUsage =
    "Aufruf: klarwort [SEITE.HTM]\n"
    "        klarwort --help | --version\n"
    "\n"
    "KLARWORT wandelt eine HTML-Seite in eine Textdatei um. Ohne Argument fragt es\n"
    "nach der Seite und nach dem Namen der Textdatei. Endet das Argument auf htm,\n"
    "wird diese Seite ohne Frage umgewandelt, und die Textdatei bekommt denselben\n"
    "Namen mit TXT statt HTM: klarwort seite.htm schreibt SEITE.TXT.\n"
    "\n"
    "  --help     zeigt diese Hilfe\n"
    "  --version  zeigt die Version\n"
    "\n"
    "Mehr in der Handbuchseite: man klarwort\n";

// Carries its own line feed, because main writes the text unchanged.
constexpr std::string_view kVersion = "KLARWORT 1.0\n";

}  // namespace

std::optional<std::string_view> informationRequest(int argc, const char* const* argv) {
  // The program name counts too, so 2 means one argument: `klarwort --help x` gives 3 and runs the
  // program. With no argument, argv[1] is never read.
  if (argc != 2) return std::nullopt;
  const std::string_view argument = argv[1];
  // The whole argument must match, letter case included: `--HELP` falls through to nullopt. The
  // view returned refers to a static constant and stays valid.
  if (argument == "--help") return kUsage;
  if (argument == "--version") return kVersion;
  return std::nullopt;
}

}  // namespace klarwort
