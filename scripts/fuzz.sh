#!/bin/sh
# Runs every fuzz target briefly: scripts/fuzz.sh BUILD_DIR SECONDS
set -e
build=$1
secs=${2:-10}
top=$(cd "$(dirname "$0")/.." && pwd)
for f in "$build"/*_fuzzer; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$top/fuzz/corpus-$name"
  mkdir -p "$corpus"
  seeds="$top/fuzz/seeds/$name"
  [ -d "$seeds" ] || seeds=""
  echo "== $name ($secs s)"
  "$f" -max_total_time="$secs" -print_final_stats=1 "$corpus" $seeds 2>&1 | \
    grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|Done' || true
done
