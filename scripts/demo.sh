#!/usr/bin/env bash
# Installs what the programs need to build, builds them and starts the
# catalogue on a ready demo library in demo-library/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh demo
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOMEKEEPER_TESTS=OFF -DTOMEKEEPER_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target TKR setup_program tkr-tool
mkdir -p demo-library
cd demo-library
if [ ! -f SETUP.DB ]; then
  ../build/bin/tkr-tool demo
fi
exec ../build/bin/TKR
