#!/usr/bin/env bash
# Installs the Debian packages that are missing: with "demo", only what
# building the programs needs; else also what the tests need (the test
# libraries, the fuzzing compiler, the tools that make and check the Debian
# package and its man pages, and the print spooler the printing tests start
# a private instance of, with its text filter and the tools that read the
# PDF it makes, without the extras a desktop would want).
#   install-deps.sh [demo]
set -euo pipefail
pkgs=(g++ cmake make pkg-config libncurses-dev)
print_pkgs=()
if [ "${1:-}" != demo ]; then
  pkgs+=(libgtest-dev libgmock-dev libbenchmark-dev pxlib-dev libvterm-dev libsqlite3-dev
         clang-14 libclang-rt-14-dev dpkg-dev lintian groff-base man-db)
  print_pkgs=(cups cups-daemon cups-client cups-filters poppler-utils fontconfig fonts-dejavu-core)
fi
missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
mapfile -t missing_pkgs < <(missing "${pkgs[@]}")
mapfile -t missing_print < <(missing ${print_pkgs[@]+"${print_pkgs[@]}"})
if [ ${#missing_pkgs[@]} -gt 0 ] || [ ${#missing_print[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing_pkgs[*]} ${missing_print[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  if [ ${#missing_pkgs[@]} -gt 0 ]; then apt-get install -y -qq "${missing_pkgs[@]}"; fi
  if [ ${#missing_print[@]} -gt 0 ]; then apt-get install -y -qq --no-install-recommends "${missing_print[@]}"; fi
fi
