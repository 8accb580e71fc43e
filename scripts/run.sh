#!/usr/bin/env bash
# Sets up the machine, builds Scrivora and starts it on the database of its program folder
# (created on first start). Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build-release --target scrivora
exec build-release/src/scrivora "$@"
