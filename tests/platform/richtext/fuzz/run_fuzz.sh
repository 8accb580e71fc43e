#!/usr/bin/env bash
# Runs a fuzz target for a while on a scratch copy of the seed corpus.
# Exit 77 (skipped) when the target was not built.
set -euo pipefail
fuzzer="$1"; seeds="$2"; work="$3"; seconds="${4:-60}"
if [ ! -x "$fuzzer" ]; then
  echo "fuzz target not built (no clang)"
  exit 77
fi
mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
# libFuzzer's own exit code for a finding is 77, which ctest would take for "skipped".
exec "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
  -error_exitcode=1 -timeout_exitcode=1 \
  -print_final_stats=1 "$work" "$seeds"
