#!/bin/sh
# Installs from Debian's packages what this machine lacks, and nothing it
# has; none of them is a service.
#
#   scripts/deps.sh          the build: cmake, g++, ninja (`make`, `make demo`)
#   scripts/deps.sh test     the build, GoogleTest and the tools the tests
#                            check the manual pages and the package with;
#                            then the FTN software the interoperability tests
#                            run, unpacked under build/peers by
#                            scripts/peers.sh, never installed
#   MOLVEX_NEED_CLANG=1      adds clang and its fuzzer runtime (`make fuzz`)
set -e
need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
command -v ninja >/dev/null 2>&1 || need="$need ninja-build"
if [ "$1" = test ]; then
  if [ ! -e /usr/lib/x86_64-linux-gnu/libgtest.a ] && [ ! -e /usr/lib/libgtest.a ] \
     && [ ! -e /usr/src/googletest/CMakeLists.txt ]; then
    need="$need googletest libgtest-dev"
  fi
  # The manual pages are checked with mandoc and man-db (lexgrog, man);
  # the package's dependencies come from dpkg-shlibdeps, and lintian
  # checks the package as Debian's archive would.
  command -v mandoc >/dev/null 2>&1 || need="$need mandoc"
  command -v lexgrog >/dev/null 2>&1 || need="$need man-db"
  command -v dpkg-shlibdeps >/dev/null 2>&1 || need="$need dpkg-dev"
  command -v lintian >/dev/null 2>&1 || need="$need lintian"
fi
if [ -n "$MOLVEX_NEED_CLANG" ]; then
  command -v clang++ >/dev/null 2>&1 || need="$need clang"
  [ -d /usr/lib/llvm-14/lib/clang ] || need="$need libclang-rt-14-dev"
fi
if [ -n "$need" ]; then
  echo "Installing:$need"
  if [ "$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $need
fi
if [ "$1" = test ]; then
  "$(dirname "$0")/peers.sh"
fi
