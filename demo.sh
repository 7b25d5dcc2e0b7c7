#!/usr/bin/env bash
# Runs the suite on the demo plant. On a fresh Debian machine (as root) it first installs what
# is missing, then builds, lays out the installation root (MVRPATH) and the configuration root
# (CONFPATH) of the demo in run/demo/, starts the database server Zarn (which starts its tasks)
# and shows the plant live until Ctrl-C, which stops everything cleanly.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

source "$root/scripts/setup.sh"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
build=${DOVREL_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# The programs the demo runs; later ones join the list as they are built.
programs=(Zarn DemoPlant Twinlink Ledgerline Ledgerscan Diarist EventPump Zarnd RIZIV IOSim)
known=$(cmake --build "$build" --target help)
targets=()
for p in "${programs[@]}"; do
  grep -q "^$p:" <<<"$known" && targets+=("$p")
done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# The demo's trees: a fresh copy at every start.
run=${DOVREL_DEMO_DIR:-$root/run/demo}
rm -rf "$run"
mkdir -p "$run/install/bin" "$run/config" "$run/ipc"
cp -r "$root/demo/install/." "$run/install/"
cp -r "$root/demo/config/." "$run/config/"
mkdir -p "$run/config/Database" "$run/config/System" "$run/config/Events" "$run/config/History"
for p in "${targets[@]}"; do cp "$build/bin/$p" "$run/install/bin/"; done
# The server starts its I/O servers from the installation's IOServers directory only.
mkdir -p "$run/install/IOServers"
if [ -x "$run/install/bin/IOSim" ]; then mv "$run/install/bin/IOSim" "$run/install/IOServers/"; fi
chmod 700 "$run/ipc"

export SRVRNAME=DEMO
export DOVREL_NODENAME=demo
export MVRNODE=1
export SRVRLIST="DEMO,[1]/net/demo"
export MVRPATH="$run/install"
export CONFPATH="$run/config"
export DOVREL_RUNDIR="$run/ipc"

"$run/install/bin/DemoPlant" build "$MVRPATH/default" "$CONFPATH/Database" "$SRVRNAME" \
  "$root/demo/plant.txt"

# The server runs in its own session: Ctrl-C reaches this script, which stops it in order.
cd "$run/install/bin"
setsid ./Zarn &
zarn=$!
cd "$root"

# Ctrl-C only asks for the stop; the loop below carries it out.
stop_requested=0
trap 'stop_requested=1' INT TERM

stop_server() {
  echo
  echo "Stopping the server (it saves the database and stops its tasks)..."
  if kill -0 "$zarn" 2>/dev/null; then
    timeout 20 "$run/install/bin/DemoPlant" stop "$SRVRNAME" >/dev/null 2>&1 ||
      kill -TERM "$zarn" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$zarn" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$zarn" 2>/dev/null || true
  fi
  wait "$zarn" 2>/dev/null || true
  echo "Stopped. The demo's files stay in $run."
}

for _ in $(seq 1 300); do
  [ -e "$DOVREL_RUNDIR/node/$MVRNODE/dev/name/local/MRTDBS/$SRVRNAME" ] && break
  if ! kill -0 "$zarn" 2>/dev/null; then
    echo "The server did not start; see $CONFPATH/System/FaultLog.dat" >&2
    exit 1
  fi
  [ "$stop_requested" = 1 ] && break
  sleep 0.1
done

if [ "$stop_requested" = 0 ]; then
  echo
  echo "The demo plant is live (server $SRVRNAME; Ctrl-C stops it)."
  echo "Tasks started by the server:"
  ps -o pid=,args= --ppid "$zarn" | sed 's/^/  /'
fi
while [ "$stop_requested" = 0 ]; do
  echo
  date '+%H:%M:%S'
  "$run/install/bin/DemoPlant" show "$SRVRNAME" || true
  if ! kill -0 "$zarn" 2>/dev/null; then
    echo "The server has stopped."
    exit 1
  fi
  sleep 10 &
  wait $! 2>/dev/null || true
done
stop_server
