#!/usr/bin/env bash
# Runs the suite on the demo plant. On a fresh Debian machine (as root) it first installs what
# is missing, then builds, lays out the installation root (MVRPATH) and the configuration root
# (CONFPATH) of the demo in run/demo/ and starts the launcher Dovrel, which starts the database
# server Zarn (which starts its tasks) and runs the demo's start file: the units server, Chimed,
# NetGate, the demo's trends, the alarm list AlarmBoard and the viewer PanelView on the boiler
# house. Every other program is reached from the launcher's bar and its menus.
# With a display the windows show on it; without one they are drawn off screen and each main
# window is written as a PNG into run/demo/screenshots/ (the start file then also opens every
# window the bar, its menus, the mimic's links and DataGrid's row actions reach).
# It shows the plant live until Ctrl-C (or DOVREL_DEMO_SECONDS seconds, when set), which ends
# the run through the launcher's shutdown.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

source "$root/scripts/setup.sh"
# A new build directory is made with Ninja for a release build; one that exists keeps its
# generator and build type (a tree of test.sh, of sanitize.sh, or made with `cmake -B <dir>`).
configure=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
if [ -f "$build/CMakeCache.txt" ]; then
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
  configure=()
  [ -n "$generator" ] && configure=(-G "$generator")
fi
cmake -S "$root" -B "$build" "${configure[@]}" >/dev/null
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
programs+=(FaultLog Access AlarmSweep Control TallyPanel ServerBoard ClockSet TimeAlign)
programs+=(AlarmGate Lockout Dizuvovaz HistoryView)
programs+=(EventBoard AlarmSetup)
programs+=(RightSmith MsgSmith)
programs+=(IoSetup IoStatus DialogSmith)
# The targets the build offers: Ninja lists "<target>: <kind>", Make "... <target>".
declare -A known
while read -r t; do known[$t]=1; done < <(cmake --build "$build" --target help |
  sed -n 's/^\.\.\. \([^ ]*\).*/\1/p; s/^\([^ :]*\):.*/\1/p')
targets=()
for p in "${programs[@]}"; do
  [ -n "${known[$p]:-}" ] && targets+=("$p")
done
# The alarm tones Chimed plays: <build>/sounds/<code + state>.wav with sound.cfg beside them;
# the demo symbol library the build draws: <build>/symbols/<group>/<symbol>.bmp|png; the
# palette file of the palette colour selector: <build>/palette/QW.pal.
extra=()
for t in alarm_sounds demo_symbols demo_palette; do
  [ -n "${known[$t]:-}" ] && extra+=("$t")
done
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
# The window pictures of the toolkit's dialogs, and the trend controls' picture where every
# program that draws a trend finds it (<MVRPATH>/Pict, beside CurveWatch's own copy).
mkdir -p "$run/install/Pict"
cp "$root"/toolkit/pict/*.wgtd "$run/install/Pict/"
cp "$root/demo/install/Pict/CurveWatch/trend_disp.wgtw" "$run/install/Pict/"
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

# Without a display the windows are drawn off screen, and each main window is written as a
# PNG once it is first drawn (<program>-<window>.png).
display=0
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && display=1
shots="$run/screenshots"
if [ "$display" = 0 ]; then
  export QT_QPA_PLATFORM=offscreen
  export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$run/xdg}
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  mkdir -p "$shots"
  export DOVREL_SCREENSHOT_DIR="$shots"
fi

# The last 7 days of history of the historised points, so the shift report has a past.
"$run/install/bin/DemoPlant" build "$MVRPATH/default" "$CONFPATH/Database" "$SRVRNAME" \
  "$root/demo/plant.txt" "$CONFPATH/History" 7
# The boiler house's shift report, a form of the report tree written from its description.
if has ReportFormWrite; then
  "$run/install/bin/ReportFormWrite" "$root/demo/reports/SHIFT.txt" "$CONFPATH" SHIFT
fi
# The demo's users, stored in access.data as the server stores them: the operator and the
# engineer (the administrator, who may change users in RightSmith).
operator_password=${DOVREL_DEMO_OPERATOR_PASSWORD:-oper2026}
engineer_password=${DOVREL_DEMO_ENGINEER_PASSWORD:-eng2026}
"$run/install/bin/DemoPlant" users "$CONFPATH/Database" "$operator_password" "$engineer_password"
echo "Users: operator (password $operator_password), engineer (password $engineer_password)."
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
# The alarm-sound queue between the server and Chimed: one of this installation's own (named
# after its directory), so that another installation on the same host (a second demo, a test)
# neither takes this plant's sounds nor gives it its own. A queue given in the environment stays.
if [ -z "${DOVREL_SOUND_QUEUE:-}" ]; then
  export DOVREL_SOUND_QUEUE="/dovrel_sound_$(printf '%s' "$run" | cksum | cut -d' ' -f1)"
fi
# NetGate's rights file and logs.
mkdir -p "$run/netgate"
cp "$root/demo/Ngw.cfg" "$run/netgate/"
export DOVREL_NGW_LOGDIR="$run/netgate"
ngw_host=127.0.0.1
ngw_port=7000
# What NetGate's error logs held before this start: only what it writes from now on counts.
ngw_err_mark=$({ cat "$run"/netgate/Ngw_Err.cur-*.txt 2>/dev/null || true; } | wc -c)

# Why NetGate ended, when it has: the last error it logged before its stop (CP866 in its log),
# the address and port of a failed bind as a person reads them (the log has them as the socket
# address holds them, in network byte order). Nothing, and status 1, while it has not ended.
ngw_stop_reason() {
  local text
  text=$(cat "$run"/netgate/Ngw_Err.cur-*.txt 2>/dev/null | tail -c +$((ngw_err_mark + 1)) |
         iconv -f CP866 -t UTF-8 2>/dev/null || true)
  printf '%s\n' "$text" | grep -q "Завершение работы" || return 1
  printf '%s\n' "$text" | grep -v "Завершение работы" | grep -E "Ошибка|нераспознан|!!" |
    tail -n 1 | sed 's/^[0-9.]* [0-9:]* //' |
    awk '{
      if (match($0, /Адр=-?[0-9]+, Порт=-?[0-9]+/)) {
        split(substr($0, RSTART, RLENGTH), f, /[=,]/)
        a = f[2] + 0; if (a < 0) a += 4294967296
        p = f[4] + 0; if (p < 0) p += 65536
        dotted = (a % 256) "." (int(a / 256) % 256) "." (int(a / 65536) % 256) "." int(a / 16777216)
        port = (p % 256) * 256 + int(p / 256)
        $0 = substr($0, 1, RSTART - 1) "Адр=" dotted ", Порт=" port substr($0, RSTART + RLENGTH)
      }
      print
    }'
  return 0
}

# The demo's start file, which the launcher copies into the configuration and runs once the
# server is up: the programs beside the server in the background, the trends written (waited
# for), a user logged in (with a display the operator; off screen, where every window is
# opened, the engineer, whose rights reach them all), then the alarm list and the live mimic.
{
  echo "# The demo's programs, started by the launcher."
  if has QvUcServer; then echo "QvUcServer $CONFPATH/System/QvUnits.cfg &"; fi
  if has Chimed; then echo "Chimed &"; fi
  if has NetGate; then
    echo "NetGate -h $ngw_host -p $ngw_port -D $run/netgate -f Ngw.cfg &"
  fi
  if has DemoTrends; then echo "DemoTrends $CONFPATH/Trends $MVRPATH $SRVRNAME"; fi
  if [ "$display" = 1 ]; then
    echo "DemoPlant login $SRVRNAME operator $operator_password"
  else
    echo "DemoPlant login $SRVRNAME engineer $engineer_password"
  fi
  # The burner's flame failure trips once at start: the alarm list opens on an alarm line.
  echo "DemoPlant trip $SRVRNAME"
  if has AlarmBoard; then echo "AlarmBoard -1 &"; fi
  if has PanelView; then echo "PanelView -f BoilerHouse -S1 &"; fi
  echo "sleep 1"
  if [ "$display" = 0 ]; then
    # Off screen nobody presses the buttons: every window the bar, its menus, the mimic's links
    # and DataGrid's row actions open, with the command lines they use.
    echo "# The bar's buttons and the clock."
    for p in EventBoard CurveMenu ClockSet; do has "$p" && echo "$p &"; done
    if has ReportRun; then echo "ReportRun &"; fi
    echo "# The Tools menu."
    for p in RightSmith MsgSmith FaultLog ServerBoard DataGrid HistoryView RecipePanel DbForge \
             DbTransfer PanelSmith PixelEdit CurveSmith ReportSmith RecipeSmith AlarmSetup \
             IoSetup IoStatus; do
      has "$p" && echo "$p &"
    done
    echo "sleep 1"
    echo "# CurveMenu's trend, the mimic's command link, ReportRun's report, PanelSmith's dialog file."
    if has CurveWatch; then echo "CurveWatch -f Boiler -T 3 &"; fi
    if has TallyPanel; then echo "TallyPanel -D $SRVRNAME -G METERING -R GAS_TOTAL -T 4 &"; fi
    if has ReportView; then echo "ReportView -F SHIFT &"; fi
    if has DialogSmith; then
      echo "DialogSmith -p $CONFPATH/Dialogs -f PumpSel.dial -C -c -D 50 -d 1 -i 1 -q &"
    fi
    echo "# DataGrid's row actions on the boiler's outlet temperature."
    for p in HandEntry AlarmGate Lockout Dizuvovaz; do
      has "$p" && echo "$p -D $SRVRNAME -G BOILER -R TEMP_OUT -T 1 &"
    done
    echo "sleep 1"
  else
    # The live boiler trend, whose tracks' points may be changed (from the trend root's point
    # list or the point chooser).
    if has CurveWatch; then echo "CurveWatch -f Boiler -T 3 &"; fi
  fi
} >"$run/install/default/DovrelStart"

# The launcher runs in its own session: Ctrl-C reaches this script, which asks it to stop. The
# report programs' report root is HOME.
HOME="$CONFPATH" setsid "$run/install/bin/Dovrel" >"$run/Dovrel.log" 2>&1 &
dovrel=$!
chimed=""
netgate=""
units=""

# Ctrl-C only asks for the stop; the loop below carries it out.
stop_requested=0
trap 'stop_requested=1' INT TERM

# The launcher's shutdown: it logs the user out, stops the programs it started, newest first,
# and asks the server to stop, which saves the database and stops its tasks.
stop_server() {
  echo
  echo "Stopping through the launcher's shutdown (the server saves the database)..."
  kill -TERM "$dovrel" 2>/dev/null || true
  for _ in $(seq 1 900); do kill -0 "$dovrel" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$dovrel" 2>/dev/null || true
  status=0
  wait "$dovrel" 2>/dev/null || status=$?
  if [ "$status" -gt 128 ]; then
    echo "The launcher ended on signal $((status - 128)); see $run/Dovrel.log"
  fi
  sweep_session
  echo "Stopped. The demo's files stay in $run."
}

# The programs end as the launcher's signals and the server's stop reach them; anything of the
# launcher's session still running after that (a program another program started, say) is
# named and ended.
sweep_session() {
  for _ in $(seq 1 100); do
    [ -z "$(ps -o pid= -s "$dovrel" 2>/dev/null)" ] && break
    sleep 0.1
  done
  left=$(ps -o comm= -s "$dovrel" 2>/dev/null | sort -u | tr '\n' ' ' || true)
  if [ -n "$left" ]; then
    echo "Still running after the launcher's shutdown, now killed: $left"
    pkill -KILL -s "$dovrel" 2>/dev/null || true
  fi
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
for _ in $(seq 1 300); do
  [ "$stop_requested" = 1 ] && break
  missing=0
  for p in QvUcServer Chimed NetGate AlarmBoard PanelView; do
    # A NetGate that has ended already (its port taken, say) is not waited for.
    if [ "$p" = NetGate ] && ngw_stop_reason >/dev/null; then continue; fi
    if has "$p" && [ -z "$(pid_of "$p")" ]; then missing=1; fi
  done
  [ "$missing" = 0 ] && break
  sleep 0.1
done
units=$(pid_of QvUcServer || true)
chimed=$(pid_of Chimed || true)
netgate=$(pid_of NetGate || true)

if [ "$stop_requested" = 0 ]; then
  # The shift report computed at start and written as a UTF-8 text file (report root: HOME).
  if has ReportView && [ -d "$CONFPATH/Reports_1/reports/SHIFT" ]; then
    mkdir -p "$CONFPATH/Reports_1/rg"
    if HOME="$CONFPATH" QT_QPA_PLATFORM=offscreen DOVREL_SCREENSHOT_DIR= \
         "$run/install/bin/ReportView" -F SHIFT -U -f -n 2 >"$run/ReportView.out" 2>&1; then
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
    if HOME="$CONFPATH" QT_QPA_PLATFORM=offscreen DOVREL_SCREENSHOT_DIR= \
         "$run/install/bin/ReportView" -F SHIFT -p -U >"$run/ReportPrint.out" 2>&1; then
      echo "The shift report was printed into $DOVREL_PRINT_SPOOL:"
      ls "$DOVREL_PRINT_SPOOL" | sed 's/^/  /'
    else
      echo "ReportView did not print the shift report; see $run/ReportPrint.out"
    fi
  fi
  # The warm-up recipe loaded once from the command line: set point, pump 1, the mode text.
  if has RecipeFeed && [ -f "$CONFPATH/Recipes/BOILER_WARMUP" ]; then
    if (cd "$run/install/bin" && ./RecipeFeed -f BOILER_WARMUP -m >"$run/RecipeFeed.out" 2>&1); then
      echo "RecipeFeed loaded the recipe BOILER_WARMUP (set point 85, pump 1 running)."
    else
      echo "RecipeFeed did not load BOILER_WARMUP; see $run/RecipeFeed.out"
    fi
  fi
  if [ "$display" = 0 ]; then
    # The windows are drawn once their programs are up: wait until no new picture comes for a
    # few seconds (at most two minutes).
    last=-1
    quiet=0
    for _ in $(seq 1 120); do
      [ "$stop_requested" = 1 ] && break
      n=$(ls "$shots" | wc -l)
      if [ "$n" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; last=$n; fi
      [ "$quiet" -ge 8 ] && break
      sleep 1
    done
    echo
    echo "The main windows, drawn off screen, are in $shots:"
    ls "$shots" | sed 's/^/  /'
  fi
  echo
  echo "The demo plant is live (server $SRVRNAME started by the launcher Dovrel; Ctrl-C stops it)."
  echo "Users: operator (password $operator_password), logged in with a display; engineer"
  echo "(password $engineer_password), the administrator. Log in from the bar's user button."
  echo "Started by the launcher and the server:"
  ps -o pid=,args= -s "$dovrel" | sed 's/^/  /'
  if [ -n "$chimed" ]; then
    echo "Alarm sounds from $DOVREL_SOUND_DIR go to ${DOVREL_SOUND_FILE:-the sound device}."
  fi
  echo "The launcher's bar reaches every program: the mimics, alarms, events, trends (CurveMenu),"
  echo "reports (ReportRun) and the Tools menu with the configuration programs; the mimic's"
  echo "buttons and context menu, and DataGrid's row menu, open the single-point programs."
fi

# What the programs beside the server are doing, for the live display.
show_beside() {
  # The server's network daemon, which TCP clients reach the server through: when it could not
  # listen (its port taken), its own line from the log says why.
  if has Zarnd; then
    if [ -n "$(pid_of Zarnd || true)" ]; then
      echo "  network daemon Zarnd running"
    else
      why=$(grep -a "^Zarnd: " "$run/Dovrel.log" 2>/dev/null | tail -n 1 || true)
      echo "  network daemon Zarnd is not running${why:+ ($why)}: TCP clients cannot reach $SRVRNAME"
    fi
  fi
  if has NetGate && { [ -z "$netgate" ] || ! kill -0 "$netgate" 2>/dev/null; }; then
    # Ended (or never came up): why, from its own log.
    if why=$(ngw_stop_reason); then
      echo "  NetGate has stopped${why:+: $why}; see $run/netgate"
    elif [ -n "$netgate" ]; then
      echo "  NetGate has stopped; see $run/netgate"
    else
      echo "  NetGate is not running; see $run/netgate and $run/Dovrel.log"
    fi
  elif [ -n "$netgate" ]; then
    if ss -Hltnp "sport = :$ngw_port" 2>/dev/null | grep "$ngw_host:$ngw_port" |
         grep -q "pid=$netgate,"; then
      # The socket is the demo's own NetGate's, not another program's on the same port.
      echo "  NetGate listening on $ngw_host:$ngw_port"
    elif ss -Hltn "sport = :$ngw_port" 2>/dev/null | grep -q "$ngw_host:$ngw_port"; then
      echo "  NetGate is not listening: another program holds $ngw_host:$ngw_port"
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
# The live phase ends on Ctrl-C, or after DOVREL_DEMO_SECONDS seconds when that is set.
deadline=""
if [ -n "${DOVREL_DEMO_SECONDS:-}" ]; then deadline=$((SECONDS + DOVREL_DEMO_SECONDS)); fi
while [ "$stop_requested" = 0 ]; do
  # The launcher ends by itself when the suite is shut down from its menu (or it fails): what
  # is left of its session is ended too.
  if ! kill -0 "$dovrel" 2>/dev/null; then
    # Shut down from its menu, the launcher has stopped the server before it ends; a launcher
    # that failed leaves the server running, or ended on a signal.
    status=0
    wait "$dovrel" 2>/dev/null || status=$?
    # The server has saved the database and left its name before the launcher ends; its own
    # tasks take it a few more seconds to end.
    server_left=$(pid_of Zarn || true)
    for _ in $(seq 1 300); do
      [ -z "$server_left" ] && break
      sleep 0.1
      server_left=$(pid_of Zarn || true)
    done
    echo
    if [ "$status" -lt 128 ] && [ -z "$server_left" ]; then
      echo "The suite was shut down from the launcher's menu; the server saved the database."
      sweep_session
      echo "Stopped. The demo's files stay in $run."
      exit 0
    fi
    if [ "$status" -gt 128 ]; then
      echo "The launcher ended on signal $((status - 128)); see $run/Dovrel.log and"
    else
      echo "The launcher failed (exit status $status) and left the server running; see"
      echo "$run/Dovrel.log and"
    fi
    echo "$CONFPATH/System/FaultLog.dat"
    sweep_session
    exit 1
  fi
  echo
  date '+%H:%M:%S'
  "$run/install/bin/DemoPlant" show "$SRVRNAME" || true
  show_beside
  pause=10
  if [ -n "$deadline" ]; then
    left=$((deadline - SECONDS))
    [ "$left" -le 0 ] && break
    [ "$left" -lt "$pause" ] && pause=$left
  fi
  # A second at a time, so that the launcher's end is seen at once.
  for _ in $(seq 1 "$pause"); do
    [ "$stop_requested" = 1 ] && break
    kill -0 "$dovrel" 2>/dev/null || break
    sleep 1 &
    wait $! 2>/dev/null || true
  done
done
stop_server
