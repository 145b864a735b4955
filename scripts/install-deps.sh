#!/usr/bin/env bash
# Installs the Debian packages that are missing: with "demo", only what
# building the programs needs; else also what the tests need (the test
# libraries, the fuzzing compiler, and the tools that make and check the
# Debian package and its man pages).
#   install-deps.sh [demo]
set -euo pipefail
pkgs=(g++ cmake make pkg-config libncurses-dev)
if [ "${1:-}" != demo ]; then
  pkgs+=(libgtest-dev libgmock-dev libbenchmark-dev pxlib-dev libvterm-dev libsqlite3-dev
         clang-14 libclang-rt-14-dev dpkg-dev lintian groff-base man-db)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
