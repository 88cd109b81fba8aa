#!/bin/sh
# Renders each manual page given with groff's man macros, every warning on, for a terminal and
# for print, as Linux shows it and as the Windows text (-rW1) has it; fails on any warning.
# Exits 77 (skipped) where groff is not installed.
command -v groff >/dev/null 2>&1 || { echo "groff is not installed: skipped"; exit 77; }
status=0
for page in "$@"; do
  for windows in "" -rW1; do
    for device in utf8 ascii ps; do
      warnings=$(groff -ww -man $windows -T"$device" -z "$page" 2>&1)
      if [ -n "$warnings" ]; then
        printf '%s (%s%s):\n%s\n' "$page" "$device" "${windows:+, $windows}" "$warnings"
        status=1
      fi
    done
  done
done
[ $status -eq 0 ] && echo "no warnings: $*"
exit $status
