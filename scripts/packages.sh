# SPDX-License-Identifier: MIT
# Sourced by scripts/run and scripts/test: makes sure the Debian build packages are present.
# The .deb: dpkg-dev (dpkg-shlibdeps) and file for CPack, lintian to check it, man-db for the manual
# pages; clang-tidy for the checks in .clang-tidy.
KLARWORT_PACKAGES="g++ make cmake pkg-config libasound2-dev libgtest-dev libvterm-dev
  dpkg-dev file lintian man-db clang-tidy"
# The fuzzers: clang, and libFuzzer with the sanitizers' run-times for it.
KLARWORT_PACKAGES="$KLARWORT_PACKAGES clang libclang-rt-dev"

klarwort_install_packages() {
  local missing=()
  local package
  for package in $KLARWORT_PACKAGES; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]} ..." >&2
  DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null ||
    { echo "apt-get failed" >&2; exit 1; }
}
