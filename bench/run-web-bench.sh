#!/usr/bin/env bash
# Measures the web page against the native build: 20,000 blocks of 8 bytes applied to a 64 MiB
# file (the inputs of run-bench.sh's second part, from the same seeds), by mendex and in the
# page in headless Chromium; 2,000,000 blocks on the same file, run and previewed, with the
# longest task of the page's own meanwhile; the renderer's peak memory for a 300 MB file; and
# the page's download (its HTML, scripts and .wasm). The page runs mendex --all-or-nothing
# for a download: it is held to that run natively, and the plain one is shown beside.
#
#   bench/run-web-bench.sh [RUNS]     (RUNS per measurement, 5 by default)
#
# The page's time of a run is its own: from the click on "Run mendex" to the patched file
# offered, the files having been read into the page when they were given (that read is shown
# apart). Needs what the page's test needs (emcc, chromium, npm) besides the build tools, and
# gzip; MENDEX_CHROMIUM=path names another browser.
set -euo pipefail

runs=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
chromium=${MENDEX_CHROMIUM:-$(command -v chromium || true)}
for tool in cmake emcc npm gzip "$chromium"; do
  command -v "$tool" >/dev/null || {
    echo "bench/run-web-bench.sh needs ${tool:-chromium} (on Debian: apt-get install cmake emscripten chromium npm gzip)" >&2
    exit 1
  }
done
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMENDEX_BUILD_TESTS=OFF -DMENDEX_WEB=ON >/dev/null
cmake --build "$build" --parallel 6 --target mendex mendex-make bench_inputs web_page >/dev/null
bash "$root/web/test/install-driver.sh" "$build/page-driver"
page="$build/web/page"

base=${BENCH_DIR:-/dev/shm}
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$base/mendex-web-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

bench_page() {  # PATCH TARGET EXPECTED RUNS [--preview yes]: the page's JSON
  node "$root/bench/web-bench.js" --page "$page" --chromium "$chromium" --driver "$build/page-driver" \
    --patch "$1" --target "$2" --expect "$3" --runs "$4" "${@:5}"
}
native_time() {  # ARGS...: the median of RUNS native runs of mendex ARGS on a fresh TARGET.EXE
  for _ in $(seq "$runs"); do
    cp ORIGINAL.EXE TARGET.EXE
    start=$EPOCHREALTIME
    "$build/mendex" "$@" >/dev/null 2>&1 </dev/null || true
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" 'BEGIN {printf "%.6f\n", e - s}'
  done | median
}
field() { node -p "const r = require('./$1'); $2"; }

echo "mendex in the page: $runs runs each, scratch folder on $(df --output=fstype "$scratch" | tail -1)"
"$build/bench_inputs" random ORIGINAL.EXE $((64 * 1024 * 1024)) 4
"$build/bench_inputs" blocks B20K.PAT b20k.dump ORIGINAL.EXE 20000 5
native=$(native_time B20K.PAT)
whole=$(native_time --all-or-nothing B20K.PAT)
cp TARGET.EXE EXPECTED.EXE
cp ORIGINAL.EXE TARGET.EXE
bench_page B20K.PAT TARGET.EXE EXPECTED.EXE "$runs" >page.json
applied=$(field page.json 'r.runs.slice().sort((a, b) => a - b)[Math.floor((r.runs.length - 1) / 2)]')
first=$(field page.json 'r.runs[0]')
read=$(field page.json r.read)

echo
echo "1. 20,000 blocks of 8 bytes at random offsets in a 64 MiB target (the same bytes written)"
printf '  %-44s median %7.3f s\n' "mendex, native" "$native" "mendex --all-or-nothing, native" "$whole"
printf '  %-44s median %7.3f s   (first run %.3f s)\n' "the page (--all-or-nothing), Run to the file" "$applied" "$first"
printf '  %-44s        %7.3f s\n' "the page, reading the files when given" "$read"
awk -v a="$applied" -v n="$whole" 'BEGIN {r = a / n; printf "  %-44s %6.2f   (goal <= 1.5: %s)\n", "the page / mendex --all-or-nothing", r, (r <= 1.5 ? "met" : "NOT met")}'
awk -v a="$applied" -v n="$native" 'BEGIN {printf "  %-44s %6.2f   (for information)\n", "the page / mendex, native", a / n}'
awk -v a="$applied" -v r="$read" -v n="$whole" 'BEGIN {printf "  %-44s %6.2f   (for information)\n", "the page with its reading / --all-or-nothing", (a + r) / n}'


echo
echo "2. 2,000,000 blocks of 8 bytes in the same 64 MiB target (a 176 MB patch file)"
few=$(( runs < 3 ? runs : 3 ))
"$build/bench_inputs" blocks B2M.PAT b2m.dump ORIGINAL.EXE 2000000 5
plain=$(native_time B2M.PAT)
whole=$(native_time --all-or-nothing B2M.PAT)
cp TARGET.EXE EXPECTED2M.EXE
cp ORIGINAL.EXE TARGET.EXE
bench_page B2M.PAT TARGET.EXE EXPECTED2M.EXE "$few" >page2m.json
applied=$(field page2m.json 'r.runs.slice().sort((a, b) => a - b)[Math.floor((r.runs.length - 1) / 2)]')
printf '  %-44s median %7.3f s\n' "mendex, native" "$plain" "mendex --all-or-nothing, native" "$whole"
printf '  %-44s median %7.3f s   (longest task of its own: %s ms)\n' "the page (--all-or-nothing)" "$applied" \
  "$(field page2m.json r.longest)"
awk -v a="$applied" -v n="$whole" -v p="$plain" 'BEGIN {
  printf "  %-44s %6.2f   (goal <= 1.5: %s)\n", "the page / mendex --all-or-nothing", a / n, (a / n <= 1.5 ? "met" : "NOT met");
  printf "  %-44s %6.2f   (for information)\n", "the page / mendex, native", a / p }'
start=$EPOCHREALTIME
"$build/mendex-make" --check B2M.PAT >/dev/null 2>&1
end=$EPOCHREALTIME
bench_page B2M.PAT TARGET.EXE EXPECTED2M.EXE 1 --preview yes >preview2m.json
printf '  %-44s        %7.3f s\n' "mendex-make --check, native" "$(awk -v s="$start" -v e="$end" 'BEGIN {print e - s}')"
printf '  %-44s        %7.3f s   (longest task of its own: %s ms)\n' "the page's preview" \
  "$(field preview2m.json 'r.runs[0]')" "$(field preview2m.json r.longest)"

echo
echo "3. A 300 MB target with 1,000 blocks: the renderer's peak memory beyond the page's own"
"$build/bench_inputs" random BIG.EXE 300000000 7
cp BIG.EXE TARGET.EXE
"$build/bench_inputs" blocks B1K.PAT b1k.dump TARGET.EXE 1000 5
"$build/mendex" B1K.PAT >/dev/null 2>&1 </dev/null
mv TARGET.EXE EXPECTED300.EXE
cp BIG.EXE TARGET.EXE
bench_page B1K.PAT TARGET.EXE EXPECTED300.EXE 1 >page300.json
memory=$(field page300.json r.memory)
awk -v m="$memory" 'BEGIN {printf "  %-44s %7.0f MB   %.2f times the file (goal <= 2: %s)\n", "peak beyond the page loaded", m / 1e6, m / 3e8, (m <= 6e8 ? "met" : "NOT met")}'
rm -f BIG.EXE EXPECTED300.EXE TARGET.EXE

echo
echo "4. The page's download"
total=0
gzipped=0
for file in index.html page.js mendex-worker.js mendex.wasm; do
  size=$(stat -c %s "$page/$file")
  packed=$(gzip -9 -c "$page/$file" | wc -c)
  printf '  %-16s %9d bytes   %9d gzipped\n' "$file" "$size" "$packed"
  total=$((total + size))
  gzipped=$((gzipped + packed))
done
printf '  %-16s %9d bytes   %9d gzipped   (goal < 1,000,000: %s)\n' "in all" "$total" "$gzipped" \
  "$([ "$total" -lt 1000000 ] && echo met || echo NOT met)"
printf '  %-16s %9d bytes   (loaded in its place only where the page is opened from disk)\n' \
  "mendex-wasm.js" "$(stat -c %s "$page/mendex-wasm.js")"
