#!/bin/sh
# Installs the build's tools, and the FTN software the interoperability
# tests talk to, from Debian's packages when they are missing. Nothing is
# downloaded at build time beyond these packages.
set -e
need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
command -v ninja >/dev/null 2>&1 || need="$need ninja-build"
if [ ! -e /usr/lib/x86_64-linux-gnu/libgtest.a ] && [ ! -e /usr/lib/libgtest.a ] \
   && [ ! -e /usr/src/googletest/CMakeLists.txt ]; then
  need="$need googletest libgtest-dev"
fi
# The manual pages are checked with mandoc and man-db (lexgrog, man);
# `make deb` computes the package's dependencies with dpkg-shlibdeps.
command -v mandoc >/dev/null 2>&1 || need="$need mandoc"
command -v lexgrog >/dev/null 2>&1 || need="$need man-db"
command -v dpkg-shlibdeps >/dev/null 2>&1 || need="$need dpkg-dev"
# The FTN software that the interoperability tests run against our files.
command -v crashmail >/dev/null 2>&1 || need="$need crashmail"
[ -x /usr/sbin/binkd ] || command -v binkd >/dev/null 2>&1 || need="$need binkd"
[ -x /usr/sbin/jamnntpd ] || command -v jamnntpd >/dev/null 2>&1 || need="$need jamnntpd"
if [ -n "$MOLVEX_NEED_CLANG" ]; then
  command -v clang++ >/dev/null 2>&1 || need="$need clang"
  [ -d /usr/lib/llvm-14/lib/clang ] || need="$need libclang-rt-14-dev"
fi
[ -z "$need" ] && exit 0
echo "Installing:$need"
if [ "$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need
