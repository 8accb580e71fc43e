#!/usr/bin/env bash
# Whole-process CPU seconds and peak memory of `scrivora read-sheet` beside the peer of each file:
#   bench/sheet/peers.sh BUILD_DIR WORK_DIR
# BUILD_DIR is a Release build configured with -DSCRIVORA_BENCH=ON. Run it a few times on a quiet
# machine and compare medians; every figure is one run of /usr/bin/time.
set -euo pipefail
build="$1"; work="$2"
mkdir -p "$work/home"
export SCRIVORA_HOME="$work/home" QT_QPA_PLATFORM=offscreen
s="$build/src/scrivora"
[ -f "$work/orders-100k.xlsx" ] || "$build/bench/sheet/bench_sheet" make "$work"
[ -f "$work/wide-100k.xlsx" ] || "$build/bench/columns/bench_columns" make "$work"
[ -f "$work/orders-100k.ods" ] || "$build/bench/stream/bench_stream" make "$work"
measure() { # label command...
  /usr/bin/time -f "$1: %U user %S sys %M KB" "${@:2}" > /dev/null
}
measure "read-sheet 40 columns" "$s" read-sheet "$work/wide-100k.xlsx"
measure "read-sheet 8 columns " "$s" read-sheet "$work/narrow-100k.xlsx"
measure "read-sheet .xls      " "$s" read-sheet "$work/orders-65k.xls"
measure "xlrd .xls            " /usr/bin/python3 "$(dirname "$0")/xlrd_read.py" "$work/orders-65k.xls"
measure "read-sheet GB18030   " "$s" read-sheet "$work/orders-100k-gb18030.csv"
measure "iconv GB18030        " iconv -f GB18030 -t UTF-8 "$work/orders-100k-gb18030.csv"
measure "reader alone GB18030 " "$build/bench/sheet/bench_sheet_read" "$work/orders-100k-gb18030.csv"
measure "read-sheet .ods      " "$s" read-sheet "$work/orders-100k.ods"
measure "reader alone .ods    " "$build/bench/sheet/bench_sheet_read" "$work/orders-100k.ods"
measure "bare expat .ods      " "$build/bench/stream/bench_stream" bare "$work/orders-100k.ods"
measure "program start alone  " "$s" --version
# The command's own start: a sheet of one order.
printf 'a,b\n1,2\n' > "$work/one-order.csv"
measure "read-sheet one order " "$s" read-sheet "$work/one-order.csv"
