#!/usr/bin/env bash
# Runs the suite on the demo plant. On a fresh Debian machine (as root) it first installs what
# is missing, then builds, lays out the installation root (MVRPATH) and the configuration root
# (CONFPATH) of the demo in run/demo/, starts the launcher Dovrel, which starts the database
# server Zarn (which starts its tasks) and runs the demo's start file: the alarm sound manager
# Chimed, the units server QvUcServer, the gateway NetGate and the viewer PanelView when built.
# It shows the plant live until Ctrl-C, which ends the run through the launcher's shutdown.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

source "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# The programs the demo runs; later ones join the list as they are built.
programs=(Zarn DemoPlant Twinlink Ledgerline Ledgerscan Diarist EventPump Zarnd RIZIV IOSim
          Chimed QvUcServer NetGate Dovrel)
# The operator's and engineer's programs, one a line.
programs+=(AlarmBoard)
programs+=(PanelView)
programs+=(PanelSmith)
programs+=(PixelEdit)
programs+=(CurveWatch DemoTrends)
programs+=(CurveSmith)
programs+=(CurveMenu)
programs+=(ReportSmith ReportFormWrite ReportView ReportRun)
programs+=(DbForge)
programs+=(DbTransfer)
programs+=(DataGrid)
programs+=(HandEntry)
programs+=(RecipeWrite RecipeFeed RecipePanel RecipeSmith)
programs+=(FaultLog Access AlarmSweep TallyPanel ServerBoard ClockSet TimeAlign)
programs+=(AlarmGate Lockout Dizuvovaz HistoryView)
programs+=(EventBoard AlarmSetup)
programs+=(RightSmith MsgSmith)
programs+=(IoSetup IoStatus DialogSmith)
known=$(cmake --build "$build" --target help)
targets=()
for p in "${programs[@]}"; do
  grep -q "^$p:" <<<"$known" && targets+=("$p")
done
# The alarm tones Chimed plays: <build>/sounds/<code + state>.wav with sound.cfg beside them.
extra=()
grep -q "^alarm_sounds:" <<<"$known" && extra+=(alarm_sounds)
# The demo symbol library the build draws: <build>/symbols/<group>/<symbol>.bmp|png.
grep -q "^demo_symbols:" <<<"$known" && extra+=(demo_symbols)
# The palette file of the palette colour selector: <build>/palette/QW.pal.
grep -q "^demo_palette:" <<<"$known" && extra+=(demo_palette)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" "${extra[@]}"
has() { [ -x "$run/install/bin/$1" ]; }

# The demo's trees: a fresh copy at every start.
run=${DOVREL_DEMO_DIR:-$root/run/demo}
rm -rf "$run"
mkdir -p "$run/install/bin" "$run/config" "$run/ipc"
cp -r "$root/demo/install/." "$run/install/"
cp -r "$root/demo/config/." "$run/config/"
mkdir -p "$run/config/Database" "$run/config/System" "$run/config/Events" "$run/config/History"
# The directories the suite programs find through their path functions.
for d in Pictures Symbols Dialogs Trends Recipes Gogs Clipart Wallpaper data; do
  mkdir -p "$run/config/$d"
done
# The symbols of the mimics and trends, one directory per symbol group (key colour white).
if [ -d "$build/symbols" ]; then cp -r "$build/symbols/." "$run/config/Symbols/"; fi
for p in "${targets[@]}"; do cp "$build/bin/$p" "$run/install/bin/"; done
if [ -f "$build/palette/QW.pal" ]; then
  mkdir -p "$run/install/data"
  cp "$build/palette/QW.pal" "$run/install/data/"
fi
# The server starts its I/O servers from the installation's IOServers directory only.
mkdir -p "$run/install/IOServers"
if [ -x "$run/install/bin/IOSim" ]; then mv "$run/install/bin/IOSim" "$run/install/IOServers/"; fi
# The window pictures of the toolkit's dialogs.
mkdir -p "$run/install/Pict"
cp "$root"/toolkit/pict/*.wgtd "$run/install/Pict/"
chmod 700 "$run/ipc"
# ReportSmith's dialog pictures: <MVRPATH>/data/<name>/wgt/<name>.wgtw.
cp -r "$root/report/builder/data" "$run/install/"
# ReportRun's time dialog picture: <MVRPATH>/data/DATE/wgt/DATE.wgtp.
cp -r "$root/report/run/data/." "$run/install/data/"
# RecipeSmith's row picture: <MVRPATH>/Pict/RecipeSmith/.
mkdir -p "$run/install/Pict/RecipeSmith"
cp "$root"/data/RecipeSmith/pict/*.wgtp "$run/install/Pict/RecipeSmith/"
# The recipes' targets: trend formats, scripts; action 12 picks the report forms ReportView
# reads under HOME/Reports_1/reports (HOME: the configuration root).
mkdir -p "$run/config/Trends/Formats" "$run/config/Krel" "$run/config/Reports_1/reports"
# The default printer spools its pages as BMP files here.
export DOVREL_PRINT_SPOOL="$run/print"
mkdir -p "$DOVREL_PRINT_SPOOL"

export SRVRNAME=DEMO
export DOVREL_NODENAME=demo
export MVRNODE=1
export SRVRLIST="DEMO,[1]/net/demo"
export MVRPATH="$run/install"
export CONFPATH="$run/config"
export DOVREL_RUNDIR="$run/ipc"
export REPTPATH="$CONFPATH/Reports_1"

# The last 7 days of history of the historised points, so the shift report has a past.
"$run/install/bin/DemoPlant" build "$MVRPATH/default" "$CONFPATH/Database" "$SRVRNAME" \
  "$root/demo/plant.txt" "$CONFPATH/History" 7
# The boiler house's shift report, a form of the report tree written from its description.
if has ReportFormWrite; then
  "$run/install/bin/ReportFormWrite" "$root/demo/reports/SHIFT.txt" "$CONFPATH" SHIFT
fi
# The plant's mimics (drawings, dynamics, Mimic.idx and their dialog files).
"$run/install/bin/DemoPlant" mimics "$MVRPATH/default"
# The boiler house's recipes, written from their descriptions into the recipe directory.
if has RecipeWrite; then
  for r in BOILER_WARMUP BOILER_ECO; do
    "$run/install/bin/RecipeWrite" "$root/demo/recipes/$r.txt" "$CONFPATH/Recipes" "$r"
  done
fi

# Chimed's sounds: the tones of the build; played on the machine's sound device when it has
# one, else written to a file of the demo (one line per sound "played").
export DOVREL_SOUND_DIR="$build/sounds"
if [ -z "${DOVREL_SOUND_FILE:-}" ] && ! compgen -G "/dev/snd/pcmC*p" >/dev/null; then
  export DOVREL_SOUND_FILE="$run/sounds.log"
fi
# NetGate's rights file and logs.
mkdir -p "$run/netgate"
cp "$root/demo/Ngw.cfg" "$run/netgate/"
export DOVREL_NGW_LOGDIR="$run/netgate"
ngw_host=127.0.0.1
ngw_port=7000

# The programs beside the server: background lines of the demo's start file, which the
# launcher copies into the configuration and runs once the server is up.
{
  echo "# The demo's programs beside the server, started by the launcher."
  if has QvUcServer; then echo "QvUcServer $CONFPATH/System/QvUnits.cfg &"; fi
  if has Chimed; then echo "Chimed &"; fi
  if has AlarmBoard; then echo "AlarmBoard -1 &"; fi
  if has NetGate; then
    echo "NetGate -h $ngw_host -p $ngw_port -D $run/netgate -f Ngw.cfg &"
  fi
  # The live mimic, on a display only (the launcher starts it in the installation's bin). An
  # operator is logged in first, so that the mimic's controls are allowed (the plant has no
  # users: the first login is the super-user); its buttons start Control.
  if has PanelView && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "DemoPlant login $SRVRNAME operator"
    echo "PanelView -f BoilerHouse -S1 &"
  fi
  echo "sleep 1"
} >"$run/install/default/DovrelStart"

# The launcher shows its windows on the display, else off screen.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$run/xdg}
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
# The launcher runs in its own session: Ctrl-C reaches this script, which asks it to stop.
setsid "$run/install/bin/Dovrel" >"$run/Dovrel.log" 2>&1 &
dovrel=$!
chimed=""
netgate=""
reportrun=""
curvewatch=""
units=""

# Ctrl-C only asks for the stop; the loop below carries it out.
stop_requested=0
trap 'stop_requested=1' INT TERM

# The launcher's shutdown: it logs the user out, stops the programs it started, newest first,
# and asks the server to stop, which saves the database and stops its tasks.
stop_server() {
  echo
  [ -n "$reportrun" ] && kill -TERM "$reportrun" 2>/dev/null
  [ -n "$curvewatch" ] && kill -TERM "$curvewatch" 2>/dev/null
  echo "Stopping through the launcher's shutdown (the server saves the database)..."
  kill -TERM "$dovrel" 2>/dev/null || true
  for _ in $(seq 1 900); do kill -0 "$dovrel" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$dovrel" 2>/dev/null || true
  wait "$dovrel" 2>/dev/null || true
  echo "Stopped. The demo's files stay in $run."
}

for _ in $(seq 1 600); do
  [ -e "$DOVREL_RUNDIR/node/$MVRNODE/dev/name/local/MRTDBS/$SRVRNAME" ] && break
  if ! kill -0 "$dovrel" 2>/dev/null; then
    echo "The launcher ended; see $run/Dovrel.log and $CONFPATH/System/FaultLog.dat" >&2
    exit 1
  fi
  [ "$stop_requested" = 1 ] && break
  sleep 0.1
done
# The start file runs once the server is up: wait for its programs.
pid_of() { pgrep -s "$dovrel" -x "$1" | head -n 1; }
for _ in $(seq 1 150); do
  [ "$stop_requested" = 1 ] && break
  missing=0
  for p in QvUcServer Chimed NetGate; do
    if has "$p" && [ -z "$(pid_of "$p")" ]; then missing=1; fi
  done
  [ "$missing" = 0 ] && break
  sleep 0.1
done
units=$(pid_of QvUcServer || true)
chimed=$(pid_of Chimed || true)
netgate=$(pid_of NetGate || true)

if [ "$stop_requested" = 0 ] && has DemoTrends; then
  # The demo's trends, written through the trend engine into the trend root.
  "$run/install/bin/DemoTrends" "$CONFPATH/Trends" "$MVRPATH" "$SRVRNAME" >"$run/DemoTrends.out" 2>&1 ||
    echo "DemoTrends did not write the trends; see $run/DemoTrends.out"
  # On a display the live boiler trend opens in the trend viewer; a track's point may be changed
  # from the trend root's point list or the point chooser.
  if has CurveWatch && [ -f "$CONFPATH/Trends/Formats/Boiler" ] &&
     [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    (cd "$run/install/bin" && exec ./CurveWatch -f Boiler -T 3) >"$run/CurveWatch.out" 2>&1 &
    curvewatch=$!
  fi
fi

if [ "$stop_requested" = 0 ]; then
  # The shift report computed at start and written as a UTF-8 text file (report root: HOME).
  if has ReportView && [ -d "$CONFPATH/Reports_1/reports/SHIFT" ]; then
    mkdir -p "$CONFPATH/Reports_1/rg"
    if HOME="$CONFPATH" QT_QPA_PLATFORM=offscreen "$run/install/bin/ReportView" -F SHIFT -U -f -n 2 \
         >"$run/ReportView.out" 2>&1; then
      report=$(ls -t "$CONFPATH"/Reports_1/rg/SHIFT_UTF8_*.txt 2>/dev/null | head -n 1)
      if [ -n "$report" ]; then
        echo
        echo "The shift report was written to $report:"
        head -n 12 "$report" | sed 's/ *$//; s/^/  /'
      fi
    else
      echo "ReportView did not write the shift report; see $run/ReportView.out"
    fi
    # Printed once on the default printer: one BMP page per report page in the spool.
    if HOME="$CONFPATH" QT_QPA_PLATFORM=offscreen "$run/install/bin/ReportView" -F SHIFT -p -n 2 \
         >"$run/ReportPrint.out" 2>&1; then
      echo "The shift report was printed into $DOVREL_PRINT_SPOOL:"
      ls "$DOVREL_PRINT_SPOOL" | sed 's/^/  /'
    else
      echo "ReportView did not print the shift report; see $run/ReportPrint.out"
    fi
  fi
  # On a display the operator sets the shift report's time; ReportView takes ReportRun's place.
  if has ReportRun && [ -d "$CONFPATH/Reports_1/reports/SHIFT" ] &&
     [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    HOME="$CONFPATH" "$run/install/bin/ReportRun" -F SHIFT >"$run/ReportRun.out" 2>&1 &
    reportrun=$!
  fi
  echo
  echo "The demo plant is live (server $SRVRNAME started by the launcher Dovrel; Ctrl-C stops it)."
  echo "Started by the launcher and the server:"
  ps -o pid=,args= -s "$dovrel" | sed 's/^/  /'
  if [ -n "$chimed" ]; then
    echo "Alarm sounds from $DOVREL_SOUND_DIR go to ${DOVREL_SOUND_FILE:-the sound device}."
  fi
  if has ReportSmith && [ -d "$CONFPATH/Reports_1/reports/SHIFT" ]; then
    echo "The shift report form SHIFT opens in ReportSmith (on a display) with:"
    echo "  env CONFPATH=$CONFPATH MVRPATH=$MVRPATH SRVRNAME=$SRVRNAME SRVRLIST='$SRVRLIST' \\"
    echo "    MVRNODE=$MVRNODE DOVREL_NODENAME=$DOVREL_NODENAME DOVREL_RUNDIR=$DOVREL_RUNDIR \\"
    echo "    $run/install/bin/ReportSmith -F SHIFT"
  fi
  if has DbForge; then
    echo "The database builder DbForge opens (on a display) from $run/install/bin with:"
    echo "  cd $run/install/bin && env CONFPATH=$CONFPATH MVRPATH=$MVRPATH SRVRNAME=$SRVRNAME \\"
    echo "    SRVRLIST='$SRVRLIST' MVRNODE=$MVRNODE DOVREL_NODENAME=$DOVREL_NODENAME \\"
    echo "    DOVREL_RUNDIR=$DOVREL_RUNDIR ./DbForge"
  fi
  if has DbTransfer; then
    echo "Groups are exported to text files and imported back (on a display) with DbTransfer:"
    echo "  cd $run/install/bin && env CONFPATH=$CONFPATH MVRPATH=$MVRPATH SRVRNAME=$SRVRNAME \\"
    echo "    SRVRLIST='$SRVRLIST' MVRNODE=$MVRNODE DOVREL_NODENAME=$DOVREL_NODENAME \\"
    echo "    DOVREL_RUNDIR=$DOVREL_RUNDIR ./DbTransfer"
  fi
  if has PanelSmith; then
    echo "The mimic editor PanelSmith opens (on a display) from $run/install/bin with:"
    echo "  cd $run/install/bin && env CONFPATH=$CONFPATH MVRPATH=$MVRPATH SRVRNAME=$SRVRNAME \\"
    echo "    SRVRLIST='$SRVRLIST' MVRNODE=$MVRNODE DOVREL_NODENAME=$DOVREL_NODENAME \\"
    echo "    DOVREL_RUNDIR=$DOVREL_RUNDIR ./PanelSmith"
  fi
  if has PixelEdit; then
    echo "The symbol editor PixelEdit opens (on a display) on the demo's symbols with:"
    echo "  cd $run/install/bin && env CONFPATH=$CONFPATH MVRPATH=$MVRPATH SRVRNAME=$SRVRNAME \\"
    echo "    SRVRLIST='$SRVRLIST' MVRNODE=$MVRNODE DOVREL_NODENAME=$DOVREL_NODENAME \\"
    echo "    DOVREL_RUNDIR=$DOVREL_RUNDIR ./PixelEdit -f $CONFPATH/Symbols/boilers/boiler.bmp"
  fi
  # The warm-up recipe loaded once from the command line: set point, pump 1, the mode text.
  if has RecipeFeed && [ -f "$CONFPATH/Recipes/BOILER_WARMUP" ]; then
    if (cd "$run/install/bin" && ./RecipeFeed -f BOILER_WARMUP -m >"$run/RecipeFeed.out" 2>&1); then
      echo "RecipeFeed loaded the recipe BOILER_WARMUP (set point 85, pump 1 running)."
    else
      echo "RecipeFeed did not load BOILER_WARMUP; see $run/RecipeFeed.out"
    fi
  fi
  if has RecipePanel; then
    echo "The recipe loader RecipePanel opens (on a display) on the warm-up recipe with:"
    echo "  cd $run/install/bin && env CONFPATH=$CONFPATH MVRPATH=$MVRPATH SRVRNAME=$SRVRNAME \\"
    echo "    SRVRLIST='$SRVRLIST' MVRNODE=$MVRNODE DOVREL_NODENAME=$DOVREL_NODENAME \\"
    echo "    DOVREL_RUNDIR=$DOVREL_RUNDIR ./RecipePanel -f BOILER_WARMUP"
  fi
  if has RecipeSmith; then
    echo "The recipe builder RecipeSmith opens (on a display) on the demo's recipes with:"
    echo "  cd $run/install/bin && env CONFPATH=$CONFPATH MVRPATH=$MVRPATH SRVRNAME=$SRVRNAME \\"
    echo "    SRVRLIST='$SRVRLIST' MVRNODE=$MVRNODE DOVREL_NODENAME=$DOVREL_NODENAME \\"
    echo "    DOVREL_RUNDIR=$DOVREL_RUNDIR REPTPATH=$REPTPATH ./RecipeSmith"
  fi
  if has IoSetup; then
    echo "The I/O server table (IoSetup), its field-bus statistics (IoStatus) and a dialog file"
    echo "(DialogSmith) open (on a display) with, in place of ./IoSetup, ./IoStatus or"
    echo "./DialogSmith -f PRESSURE.dial:"
    echo "  cd $run/install/bin && env CONFPATH=$CONFPATH MVRPATH=$MVRPATH SRVRNAME=$SRVRNAME \\"
    echo "    SRVRLIST='$SRVRLIST' MVRNODE=$MVRNODE DOVREL_NODENAME=$DOVREL_NODENAME \\"
    echo "    DOVREL_RUNDIR=$DOVREL_RUNDIR ./IoSetup"
  fi
  if has TallyPanel; then
    echo "The gas meter's totals open in TallyPanel (on a display) with:"
    echo "  cd $run/install/bin && env CONFPATH=$CONFPATH MVRPATH=$MVRPATH SRVRNAME=$SRVRNAME \\"
    echo "    SRVRLIST='$SRVRLIST' MVRNODE=$MVRNODE DOVREL_NODENAME=$DOVREL_NODENAME \\"
    echo "    DOVREL_RUNDIR=$DOVREL_RUNDIR ./TallyPanel -D DEMO -G METERING -R GAS_TOTAL -T 4"
  fi
  if has DataGrid; then
    echo "The live table of the BOILER group opens in DataGrid (on a display) with:"
    echo "  cd $run/install/bin && env CONFPATH=$CONFPATH MVRPATH=$MVRPATH SRVRNAME=$SRVRNAME \\"
    echo "    SRVRLIST='$SRVRLIST' MVRNODE=$MVRNODE DOVREL_NODENAME=$DOVREL_NODENAME \\"
    echo "    DOVREL_RUNDIR=$DOVREL_RUNDIR ./DataGrid -G BOILER"
  fi
  if has HistoryView; then
    echo "The stored history of the boiler's outlet temperature opens in HistoryView (on a display) with:"
    echo "  cd $run/install/bin && env CONFPATH=$CONFPATH MVRPATH=$MVRPATH SRVRNAME=$SRVRNAME \\"
    echo "    SRVRLIST='$SRVRLIST' MVRNODE=$MVRNODE DOVREL_NODENAME=$DOVREL_NODENAME \\"
    echo "    DOVREL_RUNDIR=$DOVREL_RUNDIR ./HistoryView -D DEMO -G BOILER -T 1 -R TEMP_OUT"
  fi
  if has HandEntry; then
    echo "Manual entry on the boiler's picture opens in HandEntry (on a display) with:"
    echo "  cd $run/install/bin && env CONFPATH=$CONFPATH MVRPATH=$MVRPATH SRVRNAME=$SRVRNAME \\"
    echo "    SRVRLIST='$SRVRLIST' MVRNODE=$MVRNODE DOVREL_NODENAME=$DOVREL_NODENAME \\"
    echo "    DOVREL_RUNDIR=$DOVREL_RUNDIR ./HandEntry -d BOILER.hnd -q"
  fi
  if has CurveMenu && [ -f "$CONFPATH/Trends/Dial/CurveMenu.dial" ]; then
    echo "The trend menu CurveMenu opens from the launcher's trend button, or (on a display) with:"
    echo "  cd $run/install/bin && env CONFPATH=$CONFPATH MVRPATH=$MVRPATH SRVRNAME=$SRVRNAME \\"
    echo "    SRVRLIST='$SRVRLIST' MVRNODE=$MVRNODE DOVREL_NODENAME=$DOVREL_NODENAME \\"
    echo "    DOVREL_RUNDIR=$DOVREL_RUNDIR ./CurveMenu"
  fi
  if has EventBoard; then
    echo "The day's events open in EventBoard, the alarm line layout in AlarmSetup (on a display),"
    echo "  from $run/install/bin with the environment above: ./EventBoard, ./AlarmSetup"
  fi
fi

# What the programs beside the server are doing, for the live display.
show_beside() {
  if [ -n "$netgate" ]; then
    if ! kill -0 "$netgate" 2>/dev/null; then
      echo "  NetGate has stopped; see $run/netgate"
    elif ss -Hltn "sport = :$ngw_port" 2>/dev/null | grep -q "$ngw_host:$ngw_port"; then
      echo "  NetGate listening on $ngw_host:$ngw_port"
    else
      echo "  NetGate is not listening on $ngw_host:$ngw_port (yet)"
    fi
  fi
  if [ -n "$units" ]; then
    kill -0 "$units" 2>/dev/null && echo "  units server QvUcServer running" ||
      echo "  units server QvUcServer has stopped; see $run/Dovrel.log"
  fi
  if [ -n "$chimed" ]; then
    if ! kill -0 "$chimed" 2>/dev/null; then
      echo "  Chimed has stopped; see $run/Dovrel.log"
    elif [ -n "${DOVREL_SOUND_FILE:-}" ]; then
      local n=0
      [ -f "$DOVREL_SOUND_FILE" ] && n=$(wc -l <"$DOVREL_SOUND_FILE")
      echo "  alarm sounds played so far: $n (in $DOVREL_SOUND_FILE)"
      [ "$n" -gt 0 ] && tail -n 3 "$DOVREL_SOUND_FILE" | sed 's/^/    /'
    else
      echo "  Chimed plays alarm sounds on the sound device"
    fi
  fi
  return 0
}
while [ "$stop_requested" = 0 ]; do
  echo
  date '+%H:%M:%S'
  "$run/install/bin/DemoPlant" show "$SRVRNAME" || true
  show_beside
  if ! kill -0 "$dovrel" 2>/dev/null; then
    echo "The launcher has ended; see $run/Dovrel.log and $CONFPATH/System/FaultLog.dat"
    exit 1
  fi
  sleep 10 &
  wait $! 2>/dev/null || true
done
stop_server
