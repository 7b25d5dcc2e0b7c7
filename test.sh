#!/usr/bin/env bash
# Builds the suite and runs every test. On a fresh Debian machine (as root) it first installs
# what is missing. Exit status is non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

# Debian packages installed when missing; the build directory and the ccache environment.
source "$root/scripts/setup.sh"

jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs"

# Tests run under the operators' locale (Russian, decimal comma), or the one DOVREL_TEST_LOCALE
# names; the sanitizer run takes the C locale, so CI runs every test under both.
test_locale=${DOVREL_TEST_LOCALE:-ru_RU.UTF-8}
[ "$test_locale" = C ] || make_locale "$test_locale"
unset LC_ALL LC_NUMERIC LC_CTYPE LC_TIME LC_COLLATE LC_MESSAGES LC_MONETARY LANGUAGE
export LANG="$test_locale"

# Tests run headless, each with a private runtime directory.
export QT_QPA_PLATFORM=offscreen
tmp=$(mktemp -d /tmp/dovrel-test.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
chmod 700 "$tmp"
export XDG_RUNTIME_DIR="$tmp"
export DOVREL_TEST_TMP="$tmp"
cd "$build"
# Each test runs once: a test that passes only on a second try is a fault to mend. As many tests
# at once as processors (DOVREL_TEST_JOBS sets another count: most of a test's time is spent
# waiting on the programs it starts, and more at once are faster where their timing allows).
ctest --output-on-failure -j "${DOVREL_TEST_JOBS:-$jobs}" --timeout 300
