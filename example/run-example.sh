#!/usr/bin/env bash
# Runs the bundled example twice, in a scratch copy so that this folder stays as it is:
# LINKFIX.PAT corrects two places in KLINK.EXE (a stand-in for the Korvex linker), and the
# second run of the same patch file finds both already present.
#
# In a terminal you answer mendex's question yourself, and press Enter before each run (each
# run clears the screen); otherwise the answer Y is typed for you.
#
# Usage: example/run-example.sh [path to mendex]     (build/mendex by default)
set -euo pipefail

mendex=$(realpath "${1:-build/mendex}")
example=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$example/LINKFIX.PAT" "$example/KLINK.EXE" "$scratch/"
cd "$scratch"

interactive=false
[ -t 0 ] && [ -t 1 ] && interactive=true

bytes() {
  echo "at offset 1024: $(od -A n -t u1 -j 1024 -N 3 KLINK.EXE | xargs)," \
    "at 2318: \"$(dd if=KLINK.EXE bs=1 skip=2318 count=4 status=none)\""
}

# run TITLE: runs mendex on the patch file, as a user would.
run() {
  local status=0
  if $interactive; then
    read -r -p "Press Enter for $1 of mendex LINKFIX.PAT (it clears the screen) " _
    "$mendex" LINKFIX.PAT || status=$?
  else
    echo "--- $1 of mendex LINKFIX.PAT, with the answer Y typed for you ---"
    printf 'Y\n' | "$mendex" LINKFIX.PAT || status=$?
  fi
  return $status
}

before=$(bytes)
echo "KLINK.EXE before the patch: $before"
run "the first run"
echo "KLINK.EXE before the patch: $before"
echo "KLINK.EXE after the patch:  $(bytes)"
echo
run "the second run"
echo "KLINK.EXE, unchanged: $(bytes)"
