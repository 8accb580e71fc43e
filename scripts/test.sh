#!/usr/bin/env bash
# Sets up the machine, builds Scrivora with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test (the fuzz targets included).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSCRIVORA_WERROR=ON -DSCRIVORA_SANITIZE=ON
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j2
