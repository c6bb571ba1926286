#!/bin/sh
# Runs every benchmark driver: scripts/bench.sh BUILD_DIR
set -e
build=$1
found=0
for b in "$build"/*_bench; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ $found = 1 ] || echo "no benchmarks yet"
