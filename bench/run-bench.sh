#!/usr/bin/env bash
# Measures mendex side by side with the tools a user would reach for, on inputs generated from
# a fixed seed, and prints the medians, their ratios and each run's peak memory.
#
#   bench/run-bench.sh [RUNS]     (RUNS per measurement, 5 by default)
#
# MENDEX=path measures another mendex binary (an older build, say) with the same inputs.
#
# Each measurement runs mendex and its peers alternately, RUNS times, with every file in the
# page cache. The scratch folder is on /dev/shm where there is one (BENCH_DIR chooses another),
# so that the flush to storage at the end costs what a page cache costs. Needs cmake, a C++
# compiler, xxd, grep and GNU time (Debian: cmake g++ xxd grep time).
set -euo pipefail

runs=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in cmake xxd grep /usr/bin/time; do
  command -v "$tool" >/dev/null || {
    echo "bench/run-bench.sh needs $tool (on Debian: apt-get install cmake g++ xxd grep time)" >&2
    exit 1
  }
done
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMENDEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel --target mendex bench_inputs >/dev/null
mendex=$(realpath "${MENDEX:-$build/mendex}")
inputs="$build/bench_inputs"

base=${BENCH_DIR:-/dev/shm}
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$base/mendex-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# time_run NAME COMMAND...: runs the command once, appends "seconds peak_kib" to NAME.times.
# The clock is the shell's, to the microsecond; GNU time gives the peak memory.
time_run() {
  local name=$1 start end
  shift
  start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$scratch/last.time" "$@" >/dev/null 2>&1 </dev/null || true
  end=$EPOCHREALTIME
  echo "$(awk -v s="$start" -v e="$end" 'BEGIN {printf "%.6f", e - s}')" \
    "$(tail -n 1 "$scratch/last.time")" >>"$scratch/$name.times"  # after any "exited with" line
}

median() { cut -d' ' -f1 "$scratch/$1.times" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
peak_mib() { cut -d' ' -f2 "$scratch/$1.times" | sort -n | tail -1 | awk '{printf "%.1f", $1/1024}'; }
ratio() { awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }

report() {  # NAME LABEL
  printf '  %-34s median %7.3f s   peak %7s MiB\n' "$2" "$(median "$1")" "$(peak_mib "$1")"
}

check() {  # LABEL VALUE LIMIT
  local verdict
  verdict=$(awk -v v="$2" -v l="$3" 'BEGIN {print (v <= l ? "met" : "NOT met")}')
  printf '  %-44s %6s   (goal <= %s: %s)\n' "$1" "$2" "$3" "$verdict"
}

echo "mendex benchmark: $runs runs each, scratch folder on $(df --output=fstype "$scratch" | tail -1)"

echo
echo "1. Signature search: a 16-byte signature that the 1 GiB target does not hold"
"$inputs" random BIG.EXE $((1024 * 1024 * 1024)) 1
"$inputs" random SMALL.EXE $((1024 * 1024)) 2
"$inputs" signature BIG.PAT big.pattern BIG.EXE 3
"$inputs" signature SMALL.PAT small.pattern SMALL.EXE 3
cat BIG.EXE >/dev/null
for _ in $(seq "$runs"); do
  time_run sig_mendex "$mendex" BIG.PAT
  time_run sig_grep env LC_ALL=C grep -c -F -a -f big.pattern BIG.EXE
  time_run sig_cat sh -c 'cat BIG.EXE >/dev/null'
  time_run sig_small "$mendex" SMALL.PAT
done
report sig_mendex "mendex (whole run)"
report sig_grep "grep -c -F -a"
report sig_cat "cat FILE > /dev/null"
report sig_small "mendex on a 1 MiB file"
check "mendex / grep" "$(ratio sig_mendex sig_grep)" 0.8
check "mendex / cat" "$(ratio sig_mendex sig_cat)" 2.0
check "peak memory, 1 GiB run less 1 MiB run (MiB)" \
  "$(awk -v a="$(peak_mib sig_mendex)" -v b="$(peak_mib sig_small)" 'BEGIN {printf "%.1f", a - b}')" 1.0
rm -f BIG.EXE

echo
echo "2. Patch application: blocks of 8 bytes at random offsets in a 64 MiB target"
"$inputs" random ORIGINAL.EXE $((64 * 1024 * 1024)) 4
"$inputs" blocks B20K.PAT b20k.dump ORIGINAL.EXE 20000 5
"$inputs" blocks B200K.PAT b200k.dump ORIGINAL.EXE 200000 6
for _ in $(seq "$runs"); do
  cp ORIGINAL.EXE TARGET.EXE && time_run apply_20k "$mendex" B20K.PAT
  cp ORIGINAL.EXE TARGET.EXE && time_run xxd_20k xxd -r b20k.dump TARGET.EXE
  cp ORIGINAL.EXE TARGET.EXE && time_run apply_200k "$mendex" B200K.PAT
done
cp ORIGINAL.EXE TARGET.EXE && "$mendex" B20K.PAT >/dev/null && cp TARGET.EXE by-mendex.EXE
cp ORIGINAL.EXE TARGET.EXE && xxd -r b20k.dump TARGET.EXE && cmp -s TARGET.EXE by-mendex.EXE &&
  echo "  (mendex and xxd -r wrote the same bytes)"
report apply_20k "mendex, 20,000 blocks"
report xxd_20k "xxd -r, the same bytes"
report apply_200k "mendex, 200,000 blocks"
check "mendex / xxd -r, 20,000 blocks" "$(ratio apply_20k xxd_20k)" 1.0
check "200,000 blocks / 20,000 blocks" "$(ratio apply_200k apply_20k)" 11
rm -f ORIGINAL.EXE TARGET.EXE by-mendex.EXE

echo
echo "3. A long patch file: comments, ignored lines and blocks"
"$inputs" random LONG.EXE $((4 * 1024 * 1024)) 7
cp LONG.EXE LONG.ORIGINAL
"$inputs" long L100K.PAT LONG.EXE 100000 8
"$inputs" long L1M.PAT LONG.EXE 1000000 8
sed -i 's/TARGET.EXE/LONG.EXE/' L100K.PAT L1M.PAT
for _ in $(seq "$runs"); do
  cp LONG.ORIGINAL LONG.EXE && time_run long_100k "$mendex" L100K.PAT
  cp LONG.ORIGINAL LONG.EXE && time_run long_1m "$mendex" L1M.PAT
done
report long_100k "mendex, 100,000 lines"
report long_1m "mendex, 1,000,000 lines"
check "1,000,000 lines / 100,000 lines" "$(ratio long_1m long_100k)" 11
check "peak memory, 1,000,000 less 100,000 lines (MiB)" \
  "$(awk -v a="$(peak_mib long_1m)" -v b="$(peak_mib long_100k)" 'BEGIN {printf "%.1f", a - b}')" 1.0
