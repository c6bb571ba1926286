#!/bin/sh
# Runs molvex on a scratch copy of the sample node in examples/demo (in
# demo-run/, or MOLVEX_DEMO_DIR), shows what it said, and ends with what
# the outbound holds: each file, its flavour, its link and how many
# messages it carries.
#   scripts/demo.sh build/molvex
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
run=${MOLVEX_DEMO_DIR:-$top/demo-run}  # where the scratch copy goes
rm -rf "$run"
cp -r "$top/examples/demo" "$run"
cd "$run" || exit 1

echo "== molvex -c molvex.cfg, in $run"
"$bin" -c molvex.cfg
status=$?
echo "== exit status: $status"

echo "== the netmail directory after the run"
(cd netmail && ls) | sed 's/^/   /'
if [ -f traffic.log ]; then
  echo "== traffic.log"
  sed 's/^/   /' traffic.log
fi

# The messages of a packet: a 58-byte header, then per message a type
# word 2, 14 bytes of header and five NUL-ended fields (date, to, from,
# subject, text), then a closing word 0.
messages() {
  od -An -v -tu1 "$1" | awk '
    { for (i = 1; i <= NF; i++) b[n++] = $i }
    END {
      p = 58; count = 0
      while (p + 1 < n && b[p] + 256 * b[p + 1] == 2) {
        count++; p += 14
        for (f = 0; f < 5; f++) { while (p < n && b[p] != 0) p++; p++ }
      }
      print count
    }'
}

# Zone, net and node of an outbound file's link, from its place: the zone
# from the outbound's extension (ours without one), net and node from the
# eight hexadecimal digits of the name (of the .pnt directory for a point,
# whose file name holds the point number).
zone=$(sed -n 's/^Address: *\([0-9][0-9]*\):.*/\1/p' molvex.cfg | head -1)
hex8() { expr "$1" : '[0-9a-fA-F]\{8\}$' >/dev/null; }
link() {
  out=${1%%/*}
  z=$zone
  case $out in *.*) z=$((0x${out#*.})) ;; esac
  name=${1##*/}
  base=${name%.*}
  pnt=${1%/*}
  pnt=${pnt##*/}
  pnt=${pnt%.[pP][nN][tT]}
  if [ "$pnt" != "$out" ] && hex8 "$pnt" && hex8 "$base"; then
    echo "$z:$((0x$(echo "$pnt" | cut -c1-4)))/$((0x$(echo "$pnt" | cut -c5-8))).$((0x$base))"
  elif hex8 "$base"; then
    echo "$z:$((0x$(echo "$base" | cut -c1-4)))/$((0x$(echo "$base" | cut -c5-8)))"
  else
    echo "the link named $base"
  fi
}

echo "== what the outbound holds"
files=$(find outbound* -type f 2>/dev/null | sort)
[ -n "$files" ] || echo "   nothing"
for f in $files; do
  ext=$(echo "${f##*.}" | tr '[:upper:]' '[:lower:]')
  case $ext in
    cut|clo) flavour=crash ;;
    dut|dlo) flavour=direct ;;
    hut|hlo) flavour=hold ;;
    out|flo) flavour=normal ;;
    *) echo "   $f"; continue ;;
  esac
  case $ext in
    ?ut) n=$(messages "$f"); what="mail packet"; unit="message" ;;
    *) n=$(grep -c . "$f"); what="attach list"; unit="file" ;;
  esac
  [ "$n" = 1 ] || unit="${unit}s"
  echo "   $f: $flavour $what for $(link "$f"), $n $unit"
done
exit 0
