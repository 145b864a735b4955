#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts the catalogue on a
# ready demo library in demo-library/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target TKR setup_program tkr-tool
mkdir -p demo-library
cd demo-library
if [ ! -f SETUP.DB ]; then
  ../build/bin/tkr-tool demo
fi
exec ../build/bin/TKR
