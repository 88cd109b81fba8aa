#!/usr/bin/env bash
# Prints one of the README's two commands, as a user copies it: the one that builds and runs
# the bundled example, or the one that builds and runs every test. .ci/run runs the latter as
# read here, so that what CI runs and what the README tells are one command.
#
#   tools/readme-command.sh example|test [README]
set -euo pipefail
case ${1:-} in
  example) lead='Build, and run the bundled example' ;;
  test) lead='Build, and run every test' ;;
  *)
    echo "usage: tools/readme-command.sh example|test [README]" >&2
    exit 2
    ;;
esac
readme=${2:-$(dirname "$0")/../README.md}
# The command is the first line indented as code after the paragraph that leads to it.
command=$(awk -v lead="$lead" 'index($0, lead) == 1 { found = 1 }
  found && /^    [^ ]/ { sub(/^    /, ""); print; exit }' "$readme")
if [ -z "$command" ]; then
  echo "$readme has no command after \"$lead\"" >&2
  exit 1
fi
printf '%s\n' "$command"
