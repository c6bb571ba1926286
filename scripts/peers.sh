#!/bin/sh
# Unpacks the FTN software the interoperability tests run against our
# files (Debian's crashmail with crashwrite and crashgetnode, binkd and
# jamnntpd) under build/peers, without installing it: the packages are
# fetched with `apt-get download` and opened with `dpkg-deb -x`, so no
# maintainer script runs, no user is made, and no service is enabled or
# started. The tests run the programs through build/peers/bin/NAME.
#
#   scripts/peers.sh [DIR]     (DIR defaults to build/peers)
#
# A second run with the same package versions does nothing.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build/peers}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
packages="crashmail binkd jamnntpd"
# Each program, and where its package puts it.
programs="crashmail:usr/bin crashwrite:usr/bin crashgetnode:usr/bin binkd:usr/sbin jamnntpd:usr/sbin"

if [ "$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi
updated=""
update() {
  [ -z "$updated" ] || return 0
  echo "peers: updating the package lists"
  $SUDO apt-get update -qq
  updated=1
}

# The versions apt fetches now, one "name version" a line (one apt-cache
# call: each takes a while).
candidates() {
  # shellcheck disable=SC2086
  apt-cache policy $packages 2>/dev/null | awk -v want="$packages" '
    /^[^ ]/ { name = $1; sub(/:$/, "", name) }
    /^ *Candidate:/ && $2 != "(none)" { print name " " $2; found++ }
    END { exit found != split(want, w, " ") }'
}
wanted=$(candidates) || { update; wanted=$(candidates); } ||
  { echo "peers: Debian has no package for one of: $packages" >&2; exit 1; }
if [ -f "$dir/versions" ] && [ "$(cat "$dir/versions")" = "$wanted" ]; then
  ok=1
  for entry in $programs; do [ -x "$dir/bin/${entry%%:*}" ] || ok=0; done
  [ "$ok" = 1 ] && exit 0
fi

echo "peers: unpacking $packages under $dir (not installed)"
rm -rf "${dir:?}/root" "${dir:?}/bin" "${dir:?}/debs" "${dir:?}/versions"
mkdir -p "$dir/root" "$dir/bin" "$dir/debs"

# Fetches the packages into debs/ (once more after updating the lists if
# one is missing) and unpacks them into root/.
fetch() {
  for attempt in 1 2; do
    # As root, apt warns that it cannot hand the download to its own user.
    (cd "$dir/debs" && apt-get download -qq "$@" 2>&1) | grep -v "unsandboxed as root" >&2 || true
    all=1
    for p in "$@"; do ls "$dir/debs/${p}"_*.deb >/dev/null 2>&1 || all=""; done
    [ -n "$all" ] && break
    [ "$attempt" = 1 ] && update
  done
  for p in "$@"; do
    deb=$(ls "$dir/debs/${p}"_*.deb 2>/dev/null | head -1)
    [ -n "$deb" ] || { echo "peers: apt-get download $p failed" >&2; exit 1; }
    dpkg-deb -x "$deb" "$dir/root"
  done
}
# shellcheck disable=SC2086
fetch $packages

# A library a program needs that this machine lacks (binkd links libperl
# and zlib) comes from the package the peer depends on, unpacked beside
# it and found through LD_LIBRARY_PATH.
libpath="$dir/root/usr/lib/x86_64-linux-gnu:$dir/root/lib/x86_64-linux-gnu:$dir/root/usr/lib"
extra=""
missing() { LD_LIBRARY_PATH=$libpath ldd "$1" 2>/dev/null | grep -q "not found"; }
for entry in $programs; do
  name=${entry%%:*}
  path=$dir/root/${entry#*:}/$name
  [ -x "$path" ] || { echo "peers: $name is not in its package" >&2; exit 1; }
  missing "$path" || continue
  for p in $packages; do
    deps=$(dpkg-deb -f "$(ls "$dir/debs/${p}"_*.deb)" Depends | tr ',|' '\n' |
           sed 's/^ *//; s/[ :(].*//' | grep -E '^(lib|zlib)' || true)
    for lib in $deps; do
      dpkg-query -W -f='${Status}' "$lib" 2>/dev/null | grep -q "ok installed" && continue
      ls "$dir/debs/${lib}"_*.deb >/dev/null 2>&1 || { fetch "$lib"; extra=1; }
    done
  done
  if missing "$path"; then
    echo "peers: $name still lacks libraries:" >&2
    LD_LIBRARY_PATH=$libpath ldd "$path" | grep "not found" >&2
    exit 1
  fi
done

# A small script per program runs the unpacked copy; exec keeps the
# process id, so a test can signal what it started.
for entry in $programs; do
  name=${entry%%:*}
  {
    echo "#!/bin/sh"
    echo "# Debian's $name, unpacked by scripts/peers.sh; not installed."
    if [ -n "$extra" ]; then
      echo "LD_LIBRARY_PATH=$libpath\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}"
      echo "export LD_LIBRARY_PATH"
    fi
    echo "exec '$dir/root/${entry#*:}/$name' \"\$@\""
  } >"$dir/bin/$name"
  chmod 0755 "$dir/bin/$name"
done
"$dir/bin/binkd" -v >/dev/null 2>&1 || { echo "peers: the unpacked binkd does not run" >&2; exit 1; }
"$dir/bin/crashmail" VERSION >/dev/null 2>&1 ||
  { echo "peers: the unpacked crashmail does not run" >&2; exit 1; }
"$dir/bin/jamnntpd" -h >/dev/null 2>&1 ||
  { echo "peers: the unpacked jamnntpd does not run" >&2; exit 1; }
echo "$wanted" >"$dir/versions"
echo "peers: $(echo "$wanted" | tr '\n' ',' | sed 's/,$//; s/,/, /g')"
