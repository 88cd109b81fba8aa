#!/usr/bin/env bash
# Measures the web page against the native build: 20,000 blocks of 8 bytes applied to a 64 MiB
# file (the inputs of run-bench.sh's second part, from the same seeds), by mendex and in the
# page in headless Chromium, and the page's download (its HTML, scripts and .wasm).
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
cmake --build "$build" --parallel 6 --target mendex bench_inputs web_page >/dev/null
bash "$root/web/test/install-driver.sh" "$build/page-driver"
page="$build/web/page"

base=${BENCH_DIR:-/dev/shm}
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$base/mendex-web-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "mendex in the page: $runs runs each, scratch folder on $(df --output=fstype "$scratch" | tail -1)"
"$build/bench_inputs" random ORIGINAL.EXE $((64 * 1024 * 1024)) 4
"$build/bench_inputs" blocks B20K.PAT b20k.dump ORIGINAL.EXE 20000 5
for _ in $(seq "$runs"); do
  cp ORIGINAL.EXE TARGET.EXE
  start=$EPOCHREALTIME
  "$build/mendex" B20K.PAT >/dev/null 2>&1 </dev/null
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN {printf "%.6f\n", e - s}' >>native.times
done
cp TARGET.EXE EXPECTED.EXE
cp ORIGINAL.EXE TARGET.EXE
node "$root/bench/web-bench.js" --page "$page" --chromium "$chromium" --driver "$build/page-driver" \
  --patch B20K.PAT --target TARGET.EXE --expect EXPECTED.EXE --runs "$runs" >page.json
node -e 'const r = require("./page.json"); console.log(r.runs.join("\n"))' >page.times
native=$(median <native.times)
applied=$(median <page.times)
first=$(head -n 1 page.times)
read=$(node -p 'require("./page.json").read')

echo
echo "1. 20,000 blocks of 8 bytes at random offsets in a 64 MiB target (the same bytes written)"
printf '  %-44s median %7.3f s\n' "mendex, native" "$native"
printf '  %-44s median %7.3f s   (first run %.3f s)\n' "the page, Run to the file offered" "$applied" "$first"
printf '  %-44s        %7.3f s\n' "the page, reading the files when given" "$read"
awk -v a="$applied" -v n="$native" 'BEGIN {r = a / n; printf "  %-44s %6.2f   (goal <= 3: %s)\n", "the page / native", r, (r <= 3 ? "met" : "NOT met")}'
awk -v a="$applied" -v r="$read" -v n="$native" 'BEGIN {printf "  %-44s %6.2f   (for information)\n", "the page with its reading / native", (a + r) / n}'

echo
echo "2. The page's download"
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
