#!/usr/bin/env bash
# Builds the whole tree a second time with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test on it, once (no second try: a test that needs one is a fault). Any sanitizer
# report fails the run, from a test or from a program a test started. The same command runs in
# CI after ./test.sh and by hand; the build directory is build-asan/ (or DOVREL_ASAN_BUILD_DIR).
# Arguments are passed to ctest (e.g. -R <regex> for some tests only).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# The packages and the ccache environment of test.sh.
source "$root/scripts/setup.sh"
build=${DOVREL_ASAN_BUILD_DIR:-$root/build-asan}
jobs=${DOVREL_JOBS:-$(nproc)}

# -O1 and line tables only (-g1): stacks name files and lines, the build stays light. The test
# files are built at -O0, which compiles them four times faster under the sanitizers. The
# benchmarks are not built here. The programs run a few times slower: the tests' time limits
# are three times theirs. UBSan's checks are built recoverable so that a suppression can
# name one check narrowly; UBSAN_OPTIONS below makes every report stop the process all the same.
sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DDOVREL_BENCH=OFF -DDOVREL_TEST_TIME_FACTOR=3 -DDOVREL_TEST_OPTIMIZE=-O0
cmake --build "$build" -j "$jobs"

# Tests run in the C locale here, with UTF-8 characters as the machine has them (test.sh runs
# them under the operators' locale).
export LC_ALL=C.UTF-8
unset LANGUAGE

# Tests run headless, each with a private runtime directory, as in test.sh.
export QT_QPA_PLATFORM=offscreen
tmp=$(mktemp -d /tmp/dovrel-asan.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
chmod 700 "$tmp"
export XDG_RUNTIME_DIR="$tmp"
export DOVREL_TEST_TMP="$tmp"

# Every sanitized process (the tests and every program they start, which inherit these) stops
# at its first report, by abort, so that a test waiting on a program sees it die. ASan and LSan
# write their reports into files of $logs (kept after the run); UBSan writes to the standard
# error, which ctest keeps in Testing/Temporary/LastTest.log for every test. The run fails on
# any report in either place, whether or not the test that started the program noticed it.
# The stack of an allocation is taken by frame pointers: a leak's stack stops at the first frame
# of a library built without them (glibc's opendir, the C++ library's streams), short of the
# caller. DOVREL_ASAN_OPTIONS=fast_unwind_on_malloc=0 adds the whole stack when a test is run
# again by hand; it is not the default, as it makes a GUI test about nine times slower.
logs="$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:log_path=$logs/asan${DOVREL_ASAN_OPTIONS:+:$DOVREL_ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$root/scripts/ubsan.supp"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

# The demo on a real X display is run by the Release half: here its programs run several times
# slower under the sanitizers while the window manager's timing is what it tests, and the same
# programs' code is run under the sanitizers by their own tests and the headless demo.
[ $# -gt 0 ] || set -- -E '^demo_display$'

cd "$build"
status=0
# As many tests at once as processors, as in test.sh (DOVREL_TEST_JOBS sets another count).
ctest --output-on-failure -j "${DOVREL_TEST_JOBS:-$jobs}" --timeout 600 "$@" || status=$?

# The reports, each under the test whose output holds it, or the program that wrote it.
found=0
ubsan=$(awk '/^[0-9]+\/[0-9]+ Test: /{test=$3} /runtime error:/{print test ": " $0}' \
          Testing/Temporary/LastTest.log)
if [ -n "$ubsan" ]; then
  echo
  echo "UndefinedBehaviorSanitizer reports:"
  echo "$ubsan"
  found=1
fi
for f in "$logs"/*; do
  [ -f "$f" ] || continue
  [ "$found" = 1 ] || echo
  echo "==== $(basename "$f")"
  cat "$f"
  found=1
done
if [ "$found" = 1 ]; then
  echo "Sanitizer reports found (see above; ASan and LSan files in $logs)."
  status=1
fi
exit "$status"
