#!/usr/bin/env bash
# The README's two commands do the whole set-up themselves: each starts with
# .ci/install-build-deps, the example's with --build, which looks only for the build tools,
# and the test command with everything. The script's choice is checked on a PATH that holds
# only what is asked for (with --dry-run: it names what is missing, and installs nothing).
#
#   tools/check-readme-commands.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
failures=0
fail() {
  echo "$*"
  failures=$((failures + 1))
}

# Each command as the README has it, and the words it must start with and hold.
while IFS='|' read -r which start holds; do
  command=$(bash "$source_dir/tools/readme-command.sh" "$which" "$source_dir/README.md")
  [[ $command == "$start"* ]] || fail "the $which command does not start with '$start': $command"
  [[ $command == *"$holds"* ]] || fail "the $which command does not hold '$holds': $command"
done <<'ROWS'
example|.ci/install-build-deps --build && |example/run-example.sh build/mendex
test|.ci/install-build-deps && |ctest --test-dir build --output-on-failure --no-tests=error
test|.ci/install-build-deps && |cmake -S . -B build -DCMAKE_COMPILE_WARNING_AS_ERROR=ON &&
example|.ci/install-build-deps --build && |cmake --build build --parallel "$(nproc)" &&
test|.ci/install-build-deps && |cmake --build build --parallel "$(nproc)" &&
ROWS

# A build runs as many compilers at once as the machine has processors, never more: a bare
# --parallel lets make start one for every file, which a small machine has not the memory for.
for which in example test; do
  command=$(bash "$source_dir/tools/readme-command.sh" "$which" "$source_dir/README.md")
  unbounded=$(grep -oE -- '--parallel( &&|$)' <<<"$command" || true)
  [ -z "$unbounded" ] || fail "the $which command builds with an unbounded --parallel: $command"
done

# CI runs the test command as the README has it, and builds nothing before it that it could
# depend on (a cache that the command would then find).
ci_before=$(sed -n '/readme-command.sh test/q;/^ *#/d;p' "$source_dir/.ci/run")
[[ $ci_before != *cmake* && $ci_before != *install-build-deps* ]] ||
  fail ".ci/run configures or installs before the README's test command: $ci_before"
grep -q '^bash -c "\$test_command"$' "$source_dir/.ci/run" ||
  fail ".ci/run does not run the README's test command as it reads it"

# A folder of tools for PATH: the build tools alone, or nothing.
tools=$(mktemp -d)
trap 'rm -rf "$tools"' EXIT
mkdir "$tools/build" "$tools/none"
for tool in cmake make g++; do ln -s "$(command -v "$tool")" "$tools/build/$tool"; done
deps() { env PATH="$tools/$1" /bin/bash "$source_dir/.ci/install-build-deps" "${@:2}" 2>&1; }

# What it names as missing, for each PATH and arguments: exactly, or (ending in ...) at least.
while IFS='|' read -r path arguments expected; do
  # shellcheck disable=SC2086  # the arguments are words
  said=$(deps "$path" $arguments --dry-run) || fail "install-build-deps $arguments failed: $said"
  if [[ $expected == *... ]]; then
    for package in ${expected%...}; do
      [[ " $said " == *" $package "* ]] || fail "$arguments on $path: $package not named: $said"
    done
  elif [ "$said" != "$expected" ]; then
    fail "$arguments on $path says '$said', not '$expected'"
  fi
done <<'ROWS'
build|--build|
none|--build|missing: cmake make g++
build||missing: clang clang-tidy strace groff-base lintian dpkg-dev emscripten chromium nodejs npm...
ROWS
said=$(deps build --dry-run --frobnicate) && fail "an unknown argument is accepted: $said"
[[ $said == usage:* ]] || fail "an unknown argument gets no usage line: $said"

[ "$failures" -eq 0 ] || exit 1
echo "the README's commands start with what installs what each needs"
