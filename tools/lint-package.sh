#!/bin/sh
# Makes the Debian package in the build folder $1 and has lintian check it: any error or
# warning fails. Skips (77) where lintian is not installed.
set -e
command -v lintian >/dev/null || { echo "lintian is not installed: skipped"; exit 77; }
cd "$1"
rm -f mendex_*.deb
cpack -G DEB >/dev/null
lintian --fail-on error,warning --display-info mendex_*.deb 2>&1 | grep -v 'root privileges' || true
lintian --fail-on error,warning mendex_*.deb >/dev/null 2>&1
echo "lintian accepts $(ls mendex_*.deb)"
