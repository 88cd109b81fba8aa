#!/usr/bin/env bash
# Measures mendex side by side with the tools a user would reach for, on inputs generated from
# a fixed seed, and prints the medians, their ratios and each run's peak memory.
#
#   bench/run-bench.sh [RUNS]     (RUNS per measurement, 5 by default)
#
# MENDEX=path measures another mendex binary (an older build, say) with the same inputs.
# BENCH_LARGE=1 adds the rows that need 1 GiB files of their own: 1,000 scattered blocks in
# 256 MiB and 1 GiB, 2,000,000 blocks in 1 GiB, and mendex-make on a 1 GiB pair in which
# 2,000,000 bytes differ (some 3 GiB more of room, a minute or two more).
#
# Each measurement runs mendex and its peers alternately, RUNS times, with every file in the
# page cache. The scratch folder is on /dev/shm where there is one (BENCH_DIR chooses another),
# so that the flush to storage at the end costs what a page cache costs. Needs cmake, a C++
# compiler, xxd, grep, cmp and GNU time (Debian: cmake g++ xxd grep diffutils time), and some
# 5 GiB of room in the scratch folder. MENDEX_MAKE=path measures another mendex-make too.
set -euo pipefail

runs=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in cmake xxd grep cmp /usr/bin/time; do
  command -v "$tool" >/dev/null || {
    echo "bench/run-bench.sh needs $tool (on Debian: apt-get install cmake g++ xxd grep diffutils time)" >&2
    exit 1
  }
done
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMENDEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel --target mendex mendex-make bench_inputs >/dev/null
mendex=$(realpath "${MENDEX:-$build/mendex}")
make=$(realpath "${MENDEX_MAKE:-$build/mendex-make}")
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
  cp ORIGINAL.EXE TARGET.EXE && time_run xxd_200k xxd -r b200k.dump TARGET.EXE
done
cp ORIGINAL.EXE TARGET.EXE && "$mendex" B20K.PAT >/dev/null && cp TARGET.EXE by-mendex.EXE
cp ORIGINAL.EXE TARGET.EXE && xxd -r b20k.dump TARGET.EXE && cmp -s TARGET.EXE by-mendex.EXE &&
  echo "  (mendex and xxd -r wrote the same bytes)"
report apply_20k "mendex, 20,000 blocks"
report xxd_20k "xxd -r, the same bytes"
report apply_200k "mendex, 200,000 blocks"
report xxd_200k "xxd -r, the same bytes"
check "mendex / xxd -r, 20,000 blocks" "$(ratio apply_20k xxd_20k)" 1.0
check "mendex / xxd -r, 200,000 blocks" "$(ratio apply_200k xxd_200k)" 1.0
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

echo
echo "4. Bounded cost: hostile and large inputs"
"$inputs" random A.EXE 4096 9
"$inputs" selections P100K.PAT 100000 A.EXE
"$inputs" selections P100K2.PAT 100000 A.EXE,A.EXE
"$inputs" selections P2M.PAT 2000000 A.EXE
mkdir -p big-folder && "$inputs" selections big-folder/P1K.PAT 1000 A.EXE
cp A.EXE big-folder/A.EXE && (cd big-folder && seq 1 50000 | sed 's/$/.BIN/' | xargs touch)
"$inputs" badblocks BAD1M.PAT 1000000
deep=$(printf 'folder%03d/' $(seq 1 350)) && mkdir -p "$deep" && "$inputs" badblocks "$deep/BAD100K.PAT" 100000
"$inputs" emptylines EMPTY.PAT $((100 * 1024 * 1024))
"$inputs" slowsignature SLOW.PAT
"$inputs" signature ORDINARY.PAT ordinary.pattern TARGET.EXE 3
head -c $((200 * 1024 * 1024)) /dev/zero > TARGET.EXE
for _ in $(seq "$runs"); do
  time_run p100k "$mendex" P100K.PAT
  time_run p100k2 "$mendex" P100K2.PAT
  time_run p2m "$mendex" P2M.PAT
  time_run p1k_big sh -c "cd big-folder && exec '$mendex' P1K.PAT"
  time_run bad1m "$make" --check BAD1M.PAT
  time_run bad100k_deep "$make" --check "$deep/BAD100K.PAT"
  time_run empty "$mendex" EMPTY.PAT
  time_run slow_signature "$mendex" SLOW.PAT
  time_run ordinary_signature "$mendex" ORDINARY.PAT
done
report p100k "100,000 P lines"
report p100k2 "100,000 two-name P lines"
report p2m "2,000,000 P lines"
report p1k_big "1,000 P lines, 50,000 files"
report bad1m "--check, 1,000,000 bad blocks"
report bad100k_deep "--check, 100,000, 3.5 KB path"
report empty "100 MB of empty lines"
report slow_signature "0...010...0 in 200 MB of zeros"
report ordinary_signature "16 random bytes in 200 MB"
check "2,000,000 / 100,000 P lines" "$(ratio p2m p100k)" 22
check "zeros-around-a-1 / ordinary signature" "$(ratio slow_signature ordinary_signature)" 2.0
check "peak memory of --check, 1,000,000 bad blocks (MiB)" "$(peak_mib bad1m)" 16
rm -rf TARGET.EXE EMPTY.PAT big-folder folder001 BAD1M.PAT P2M.PAT
for size in 128 512; do
  "$inputs" pair ORIG$size.EXE FIXED$size.EXE $((size * 1024 * 1024)) alternate 10
  time_run make_alternate_$size "$make" ORIG$size.EXE FIXED$size.EXE
  rm -f ORIG$size.EXE FIXED$size.EXE
done
report make_alternate_128 "mendex-make, 128 MiB, every other"
report make_alternate_512 "mendex-make, 512 MiB, every other"
check "512 MiB / 128 MiB" "$(ratio make_alternate_512 make_alternate_128)" 4.5
check "peak memory, 512 MiB pair less its 1024 MiB (MiB)" \
  "$(awk -v a="$(peak_mib make_alternate_512)" 'BEGIN {printf "%.1f", a - 1024}')" 64

echo
echo "5. Speed at the floor"
"$inputs" random BIG.EXE $((1024 * 1024 * 1024)) 11
cp BIG.EXE BIG.ORIGINAL
"$inputs" blocks B10.PAT b10.dump BIG.EXE 10 12
sed -i 's/TARGET.EXE/BIG.EXE/g' B10.PAT
"$inputs" random REGION.EXE $((64 * 1024 * 1024)) 13
cp REGION.EXE REGION.ORIGINAL
"$inputs" region R1M.PAT r1m.dump REGION.EXE $((8 * 1024 * 1024)) $((1024 * 1024)) 14
sed -i 's/TARGET.EXE/REGION.EXE/g' R1M.PAT
for _ in $(seq "$runs"); do
  cp BIG.ORIGINAL BIG.EXE && time_run ten_mendex "$mendex" B10.PAT
  cp BIG.ORIGINAL BIG.EXE && time_run ten_xxd xxd -r b10.dump BIG.EXE
  cp REGION.ORIGINAL REGION.EXE && time_run region_mendex "$mendex" R1M.PAT
  cp REGION.ORIGINAL REGION.EXE && time_run region_xxd xxd -r r1m.dump REGION.EXE
done
report ten_mendex "mendex, 10 changes in 1 GiB"
report ten_xxd "xxd -r, the same"
report region_mendex "mendex, one 1 MiB region"
report region_xxd "xxd -r, the same"
check "mendex / xxd -r, 10 changes" "$(ratio ten_mendex ten_xxd)" 1.0
check "mendex / xxd -r, 1 MiB region" "$(ratio region_mendex region_xxd)" 1.2
rm -f BIG.EXE BIG.ORIGINAL REGION.EXE REGION.ORIGINAL

"$inputs" random ORIGINAL.EXE $((64 * 1024 * 1024)) 4
"$inputs" blocks B200K.PAT b200k.dump ORIGINAL.EXE 200000 6
cp ORIGINAL.EXE TARGET.EXE
for _ in $(seq "$runs"); do
  time_run preview_200k "$make" --check B200K.PAT
  cp ORIGINAL.EXE TARGET.EXE && time_run apply_200k_again "$mendex" B200K.PAT
  cp ORIGINAL.EXE TARGET.EXE
done
mkdir alone && cp B200K.PAT alone/
for _ in $(seq "$runs"); do (cd alone && time_run check_200k_alone "$make" --check B200K.PAT); done
report preview_200k "--check, 200,000 blocks, target here"
report check_200k_alone "--check, the same, no target here"
report apply_200k_again "mendex, the same 200,000 blocks"
check "preview / apply, 200,000 blocks" "$(ratio preview_200k apply_200k_again)" 2.0
# The blocks write 200,000 x 8 bytes: the preview holds them, and may hold twice as much.
check "preview's memory beyond the check's, per byte written" \
  "$(awk -v a="$(peak_mib preview_200k)" -v b="$(peak_mib check_200k_alone)" \
     'BEGIN {printf "%.2f", (a - b) * 1048576 / 1600000}')" 2.0
rm -rf alone
rm -f ORIGINAL.EXE TARGET.EXE

"$inputs" pair ORIG1G.EXE FIXED1G.EXE $((1024 * 1024 * 1024)) sparse 15
for _ in $(seq "$runs"); do
  time_run make_1g "$make" ORIG1G.EXE FIXED1G.EXE
  time_run cmp_1g sh -c 'cmp -l ORIG1G.EXE FIXED1G.EXE | wc -l'
done
report make_1g "mendex-make, 1 GiB pair"
report cmp_1g "cmp -l | wc -l, the same"
check "mendex-make / cmp -l, 1 GiB" "$(ratio make_1g cmp_1g)" 2.0
rm -f ORIG1G.EXE FIXED1G.EXE

# A pair, and a second file that shares no run with it, or one: the signature is searched for.
"$inputs" pair A16.EXE A16F.EXE $((16 * 1024 * 1024)) sparse 16
for kind in unrelated common; do
  "$inputs" pair A16.EXE B16-$kind.EXE $((16 * 1024 * 1024)) $kind 16
  cp A16.EXE B16O-$kind.EXE  # B's original: itself, once renamed
done
mkdir -p u c && cp A16.EXE u/A.EXE && cp A16F.EXE u/A.FIX && cp B16-unrelated.EXE u/B.EXE &&
  cp B16-unrelated.EXE u/B.FIX && printf 'x' | dd of=u/B.FIX bs=1 seek=100 conv=notrunc 2>/dev/null
cp A16.EXE c/A.EXE && cp A16F.EXE c/A.FIX && cp B16-common.EXE c/B.EXE &&
  cp B16-common.EXE c/B.FIX && printf 'x' | dd of=c/B.FIX bs=1 seek=100 conv=notrunc 2>/dev/null
for _ in $(seq "$runs"); do
  time_run sig_none "$make" u/A.EXE u/A.FIX u/B.EXE u/B.FIX
  time_run sig_common "$make" c/A.EXE c/A.FIX c/B.EXE c/B.FIX
done
report sig_none "two unrelated 16 MiB files, refused"
report sig_common "the same with a common run"
check "unrelated files, no common run (s)" "$(median sig_none)" 2.0
check "unrelated files, one common run (s)" "$(median sig_common)" 2.0

echo
echo "6. Work that grows with the work: 1,000 scattered blocks, forward and back, as the file grows"
sizes="4 16 64"
[ "${BENCH_LARGE:-0}" = 1 ] && sizes="4 16 64 256 1024"
for size in $sizes; do
  mkdir -p "scatter$size"
  (cd "scatter$size" && "$inputs" random TARGET.EXE $((size * 1024 * 1024)) 21 &&
    "$inputs" blocks F.PAT f.dump TARGET.EXE 1000 22 U.PAT u.dump)
done
for _ in $(seq $((runs * 3))); do  # a few milliseconds each: more runs for a steady median
  for size in $sizes; do
    cd "$scratch/scatter$size"
    time_run scatter_mendex_$size sh -c "'$mendex' F.PAT && '$mendex' U.PAT"
    time_run scatter_xxd_$size sh -c 'xxd -r f.dump TARGET.EXE && xxd -r u.dump TARGET.EXE'
  done
done
cd "$scratch"
largest=${sizes##* }
for size in $sizes; do
  report scatter_mendex_$size "mendex, $size MiB"
  report scatter_xxd_$size "xxd -r, $size MiB"
done
# Each block costs three calls where xxd -r makes one: the look at its old bytes, its write and
# the look at the file's end that tells a write made it no longer.
for size in $sizes; do
  check "mendex / xxd -r, $size MiB" "$(ratio scatter_mendex_$size scatter_xxd_$size)" 1.5
done
check "mendex, $largest MiB / 4 MiB" "$(ratio scatter_mendex_$largest scatter_mendex_4)" 1.5
rm -rf scatter*

echo
echo "7. A run of one block: its system calls"
if command -v strace >/dev/null; then
  mkdir -p one && cd one
  "$inputs" random TARGET.EXE $((4 * 1024 * 1024)) 23
  "$inputs" blocks B1.PAT b1.dump TARGET.EXE 1 24
  strace -f -o "$scratch/one.strace" "$mendex" B1.PAT >/dev/null 2>&1 </dev/null || true
  cd "$scratch"
  calls=$(grep -cv -e '^[0-9]* *+++ ' -e 'resumed>' "$scratch/one.strace")
  # The record of the run costs a few: its file made and synced, with the folder, and removed.
  check "system calls of a 1-block run" "$calls" 76
  rm -rf one one.strace
else
  echo "  (strace is not installed: apt-get install strace)"
fi

if [ "${BENCH_LARGE:-0}" = 1 ]; then
  echo
  echo "8. Large: 2,000,000 blocks in 1 GiB, forward and back; mendex-make at 2,000,000 differences"
  mkdir -p dense && cd dense
  "$inputs" random TARGET.EXE $((1024 * 1024 * 1024)) 31
  "$inputs" blocks B2M.PAT b2m.dump TARGET.EXE 2000000 32 U2M.PAT u2m.dump
  for _ in $(seq "$runs"); do
    time_run dense_mendex sh -c "'$mendex' B2M.PAT && '$mendex' U2M.PAT"
    time_run dense_xxd sh -c 'xxd -r b2m.dump TARGET.EXE && xxd -r u2m.dump TARGET.EXE'
  done
  cd "$scratch" && rm -rf dense
  report dense_mendex "mendex, 2,000,000 blocks"
  report dense_xxd "xxd -r, the same bytes"
  check "mendex / xxd -r, 2,000,000 blocks" "$(ratio dense_mendex dense_xxd)" 1.1
  "$inputs" pair ORIG.EXE FIXED.EXE $((1024 * 1024 * 1024)) scattered 33
  for _ in $(seq "$runs"); do
    time_run make_scattered "$make" -o made.pat ORIG.EXE FIXED.EXE
    time_run make_cmp sh -c 'cmp -l ORIG.EXE FIXED.EXE | wc -l'
  done
  report make_scattered "mendex-make, 2,000,000 differences"
  report make_cmp "cmp -l | wc -l, the same pair"
  check "mendex-make / cmp -l | wc -l" "$(ratio make_scattered make_cmp)" 1.1
  rm -f ORIG.EXE FIXED.EXE made.pat
fi
