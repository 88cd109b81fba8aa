#!/usr/bin/env bash
# Cross-builds both programs and their tests for 64-bit Windows with MinGW-w64 and runs the
# tests under Wine, in a scratch Wine prefix with a wineserver kept warm for the whole run.
#
#   tools/test-windows.sh SOURCE_DIR BUILD_DIR [WARNINGS_AS_ERRORS]
#
# Exits 77, which CTest reports as skipped, where MinGW-w64, Wine or GoogleTest's sources are
# missing: .ci/install-build-deps installs them.
set -euo pipefail
source_dir=$1
build_dir=$2
warnings_as_errors=${3:-OFF}

for tool in x86_64-w64-mingw32-g++-posix wine wineserver; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: the Windows build is not tested here"
    exit 77
  fi
done
if [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
  echo "GoogleTest's sources (/usr/src/googletest) are missing: the Windows build is not tested"
  exit 77
fi

# The Release build, as the zip is made: the programs tested are the ones that ship, and the
# warnings of its link, where LTO compiles the code again, are held with the rest.
cmake -S "$source_dir" -B "$build_dir" --toolchain "$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR="$warnings_as_errors" >/dev/null
cmake --build "$build_dir" --parallel

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/mendex-wine-XXXXXX")
# Wine names host files in the locale's character set: UTF-8 holds every name of code page 437.
export WINEPREFIX WINEDEBUG=-all LC_ALL=C.UTF-8
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
wineserver -p  # one server for every test program, not one started for each
wineboot --init >/dev/null 2>&1  # the prefix made once, before the tests time themselves
# Under load Wine now and then fails to start a test program at all (it fails at once, with no
# output); such a test is run again, up to twice. A test that fails for real fails every time.
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error --parallel "$(nproc)" \
  --repeat until-pass:3
