#!/usr/bin/env bash
# Runs clang-tidy, with the checks of .clang-tidy, over every source file the build at
# BUILD_DIR compiles (its compile_commands.json), the tests and tools among them.
#
#   tools/tidy.sh SOURCE_DIR BUILD_DIR
#
# Exits 77, which CTest reports as skipped, where clang-tidy is missing: .ci/install-build-deps
# installs it.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$2
for tool in clang-tidy run-clang-tidy; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: the code is not checked with it here"
    exit 77
  fi
done
# Only the project's own files: not GoogleTest's, nor what the build generates.
files="^$source_dir/(platform|io|session|diagnostics|engine|script|driver|testing|tools)/.*\\.cc\$"
# The build's flags may be GCC's: those clang does not know are no failure of the code.
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
run-clang-tidy -quiet -p "$build_dir" -j "$(nproc)" \
  -extra-arg=-Wno-unknown-warning-option -extra-arg=-Wno-ignored-optimization-argument \
  "$files" >"$report" 2>&1 || status=$?
# What matters of the report: each finding, not clang-tidy's counts of what it left out.
grep -v -e '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated' -e '^Suppressed [0-9]* warnings' \
  -e '^Use -header-filter' -e '^clang-tidy-[0-9]* ' -e '^Running clang-tidy' "$report" || true
exit "$status"
