#!/usr/bin/env bash
# Builds the scale-parser fuzz target with clang's libFuzzer and runs it: run.sh [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${FUZZ_OUT:-$root/build/fuzz}
mkdir -p "$out/corpus"
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -I"$root" \
  $(pkg-config --cflags Qt6Core) "$here/balanca_fuzz.cpp" "$root/devices/U_RotinaBalanca.cpp" \
  "$root/platform/Format.cpp" "$root/platform/Text.cpp" $(pkg-config --libs Qt6Core) -o "$out/balanca_fuzz"
"$out/balanca_fuzz" -max_total_time="${1:-60}" -max_len=512 "$out/corpus"
