#!/bin/sh
# Checks the shape of src/: the include graph between units (a header and
# its source are one unit) has no cycle, folders depend on each other in
# one direction only (the order below, each on those before it), and
# headers declare at most four mutable globals; exits 1 when one of these
# fails. Also reports the error side channels left and the functions over
# 80 lines.
# Usage: scripts/layout.sh [SRC_DIR]
set -e
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
cd "$src"
find . -name '*.h' -o -name '*.cc' | sed 's#^\./##' | sort | while read -r f; do
  unit=${f%.*}
  grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$f" |
    sed -E 's/^[^"]*"([^"]+)".*/\1/' |
    while read -r inc; do
      [ -f "$inc" ] || continue
      to=${inc%.*}
      [ "$to" = "$unit" ] || echo "$unit $to"
    done
done | sort -u | awk '
  { edge[$1] = edge[$1] " " $2; units[$1] = 1; units[$2] = 1 }
  function visit(u,    n, parts, i, v) {
    state[u] = 1
    stack[++depth] = u
    n = split(edge[u], parts, " ")
    for (i = 1; i <= n; i++) {
      v = parts[i]
      if (v == "") continue
      if (state[v] == 1) {
        if (!(v in reported)) {
          for (k = depth; k >= 1 && stack[k] != v; k--) ;
          cycle = v
          for (j = k + 1; j <= depth; j++) cycle = cycle " -> " stack[j]
          print "cycle: " cycle " -> " v
          reported[v] = 1
        }
        cycles++
      } else if (state[v] == 0) {
        visit(v)
      }
    }
    depth--
    state[u] = 2
  }
  END {
    for (u in units) { state[u] = 0; count++ }
    for (u in units) if (state[u] == 0) visit(u)
    printf "units: %d, include cycles between units: %d\n", count, cycles + 0
    exit cycles > 0 ? 1 : 0
  }' || fail=1
# Folders, each allowed to include only itself and those before it.
order="platform core message nodelist bases match process outbound config app"
up=$(find . -name '*.h' -o -name '*.cc' | sed 's#^\./##' | while read -r f; do
  from=${f%%/*}
  grep -hoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z]+/' "$f" |
    sed -E 's/.*"([a-z]+)\//\1/' | while read -r to; do
      [ "$to" = "$from" ] && continue
      fi=0; ti=0; i=0
      for d in $order; do
        i=$((i + 1))
        [ "$d" = "$from" ] && fi=$i
        [ "$d" = "$to" ] && ti=$i
      done
      [ "$ti" -lt "$fi" ] || echo "  $f includes $to/"
    done
done)
n=$(printf '%s' "$up" | grep -c . || true)
echo "includes against the folder order ($order): $n"
[ -z "$up" ] || { printf '%s\n' "$up"; fail=1; }
# A mutable global: an extern declaration in a header that is not const.
globals=$(find . -name '*.h' -exec grep -hE '^[[:space:]]*extern[[:space:]]' {} + |
          grep -vE 'extern[[:space:]]+"C"|extern[[:space:]]+(const|constexpr)[[:space:]]' || true)
n=$(printf '%s' "$globals" | grep -c . || true)
echo "mutable globals declared in headers: $n (at most 4)"
printf '%s\n' "$globals" | sed '/^$/d; s/^[[:space:]]*/  /'
[ "$n" -le 4 ] || fail=1
# Error side channels: a result read back from an object after a call
# instead of returned by it. Reported, to be brought to none.
channels="LastReadError LastWriteError GaveUp TakeSystemWriteFailures lastError"
n=0
for c in $channels; do
  k=$(grep -rhE "^[[:space:]]*[A-Za-z_:<>]+[[:space:]]+$c\(" --include='*.h' . | wc -l)
  [ "$k" -gt 0 ] && echo "  side channel: $c ($k)"
  n=$((n + k))
done
echo "error side channels left: $n"
# Function bodies over 80 lines: a definition opens at the start of a line
# and its closing brace stands alone there. Data tables (`= {`) are not
# functions.
long=$(find . -name '*.cc' | sort | while read -r f; do
  awk -v f="${f#./}" '
    !open && !pending && /^[A-Za-z]/ && /[(]/ && !/^(namespace|class|struct|enum|union|extern|using|typedef)/ && !/= *\{[[:space:]]*$/ && !/;[[:space:]]*$/ {
      pending = 1
    }
    pending && /;[[:space:]]*$/ { pending = 0; next }
    pending && /\{[[:space:]]*$/ { pending = 0; open = 1; start = FNR; next }
    open && /^\}/ {
      if (FNR - start - 1 > 80) printf "  %s:%d %d lines\n", f, start, FNR - start - 1
      open = 0
    }' "$f"
done)
n=$(printf '%s' "$long" | grep -c . || true)
echo "functions over 80 lines: $n"
[ -z "$long" ] || printf '%s\n' "$long"
[ -z "$fail" ]
