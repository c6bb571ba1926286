#!/bin/sh
# Runs molvex on a scratch copy of the sample node in examples/demo and
# shows what it wrote to the console and to its log.
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
run="$top/demo-run"
rm -rf "$run"
cp -r "$top/examples/demo" "$run"
cd "$run" || exit 1
echo "== molvex -h"
"$bin" -h
echo "== molvex -c molvex.cfg (in $run)"
"$bin" -c molvex.cfg
status=$?
echo "== exit status: $status"
if [ -f molvex.log ]; then
  echo "== molvex.log"
  cat molvex.log
fi
echo "== message files after the run"
find . -iname '*.msg' | sort
echo "== what Molvex wrote into the outbound"
find outbound* -type f 2>/dev/null | sort | while read -r f; do
  echo "-- $f ($(wc -c <"$f") bytes)"
  od -A x -t x1z -v "$f" | head -8
done
if [ -f traffic.log ]; then
  echo "== traffic.log"
  cat traffic.log
fi
exit 0
