#!/usr/bin/env bash
# Runs the bundled example in a scratch copy, so this folder stays as it is: LINKFIX.PAT patches
# KLINK.EXE, and a second run of the same patch file finds it already present.
# Usage: example/run-example.sh [path to mendex]
set -euo pipefail

mendex=$(realpath "${1:-build/mendex}")
example=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$example/LINKFIX.PAT" "$example/KLINK.EXE" "$scratch/"
cd "$scratch"

show_bytes() {
  echo "KLINK.EXE at 1024: $(od -A n -t u1 -j 1024 -N 3 KLINK.EXE)," \
    "at 2318: \"$(dd if=KLINK.EXE bs=1 skip=2318 count=4 status=none)\""
}

show_bytes
echo "--- first run (the answer Y is typed for you) ---"
printf 'Y\n' | "$mendex" LINKFIX.PAT
show_bytes
echo "--- second run of the same patch file ---"
printf 'Y\n' | "$mendex" LINKFIX.PAT
