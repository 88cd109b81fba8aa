#!/usr/bin/env bash
# Installs the browser driver of the page's test and bench into FOLDER (a folder of the build),
# at the version package-lock.json beside this script holds, unless it is there already. The
# driver is playwright-core: it drives the Chromium installed on the machine and downloads no
# browser of its own.
#
# Usage: web/test/install-driver.sh FOLDER
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
folder=$1
if cmp -s "$here/package-lock.json" "$folder/package-lock.json" &&
  [ -f "$folder/node_modules/playwright-core/package.json" ]; then
  exit 0
fi
mkdir -p "$folder"
cp "$here/package.json" "$here/package-lock.json" "$folder/"
cd "$folder"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
