#!/usr/bin/env bash
# The web page's test: the page of the build, served on 127.0.0.1 and opened from disk, in
# headless Chromium, against the native programs of the same build. Exits 77 (skipped) where
# the page could not be built (no emcc) or no Chromium is installed.
#
# Usage: web/test/run-page-test.sh SOURCE_DIR BUILD_DIR
#   MENDEX_CHROMIUM=path names the browser, where it is not chromium on the PATH.
set -euo pipefail

source_dir=$1
build_dir=$2
page=$build_dir/web/page
if ! command -v emcc >/dev/null || [ ! -f "$page/mendex.wasm" ]; then
  echo "skipped: the web page is not built here (it needs emcc: apt-get install emscripten)"
  exit 77
fi
chromium=${MENDEX_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$chromium" ] || [ ! -x "$chromium" ]; then
  echo "skipped: no Chromium to run the page in (apt-get install chromium)"
  exit 77
fi
command -v npm >/dev/null || { echo "the page's test needs npm (apt-get install npm)" >&2; exit 1; }
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  # Debian 12 ships Node.js 18: the page is built and its native tests run, but the driver
  # cannot be, so the test is skipped as where Chromium is missing.
  echo "skipped: the page's test drives Chromium with playwright-core, which needs Node.js 20 or later (this is $(node --version))"
  exit 77
fi

bash "$source_dir/web/test/install-driver.sh" "$build_dir/page-driver"
rm -rf "$build_dir/page-test"
mkdir -p "$build_dir/page-test"
exec node "$source_dir/web/test/page_test.js" \
  --page "$page" --chromium "$chromium" --driver "$build_dir/page-driver" \
  --mendex "$build_dir/mendex" --mendex-make "$build_dir/mendex-make" --bench-inputs "$build_dir/bench_inputs" \
  --source "$source_dir" --scratch "$build_dir/page-test"
