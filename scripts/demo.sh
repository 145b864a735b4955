#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts the catalogue on a
# ready demo library in demo-library/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOMEKEEPER_TESTS=OFF -DTOMEKEEPER_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
if [ ! -x build/bin/TKR ]; then
  echo "Built; the catalogue program TKR does not exist yet."
  exit 0
fi
mkdir -p demo-library
cd demo-library
if [ -x ../build/bin/tkr-demo ] && [ ! -f SETUP.DB ]; then
  ../build/bin/tkr-demo .
fi
exec ../build/bin/TKR
