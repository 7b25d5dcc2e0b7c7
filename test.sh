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

# Tests run headless, each with a private runtime directory.
export QT_QPA_PLATFORM=offscreen
tmp=$(mktemp -d /tmp/dovrel-test.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
chmod 700 "$tmp"
export XDG_RUNTIME_DIR="$tmp"
export DOVREL_TEST_TMP="$tmp"
cd "$build"
# Each test runs once: a test that passes only on a second try is a fault to mend.
ctest --output-on-failure -j "$jobs" --timeout 300
