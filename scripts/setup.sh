# Sourced by test.sh and demo.sh: installs the Debian packages the build, the tests and the
# demo need, only those missing (needs root when something is missing), and sets the build
# directory and the ccache environment both build with.
root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

# Debian packages the build and the tests need.
PACKAGES=(
  cmake g++ ninja-build ccache pkg-config lld
  libgtest-dev libbenchmark-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
  libasound2-dev
  libargon2-dev
  iproute2  # network namespaces of the standby pair test over TCP
  locales  # the Release tests run under the operators' locale, ru_RU.UTF-8
  libxcb1-dev  # the GUI layer asks the X11 window manager about its frames
  # The test on a real display: an X server without a screen, a light window manager, and the
  # tools that drive it, read its window tree and its pixels.
  xvfb openbox xdotool x11-utils imagemagick
)

# One query for all of them: the names of those installed.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null |
            sed -n 's/^\([^ :]*\)\(:[^ ]*\)\? install ok installed$/\1/p' || true)
missing=()
for p in "${PACKAGES[@]}"; do
  grep -qx "$p" <<<"$installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "$(basename "$0"): missing packages and not root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# ccache keyed on paths relative to the source root, so a fresh clone elsewhere reuses it.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# The tests share a precompiled header; ccache caches what is built with it only when told to.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
build=${DOVREL_BUILD_DIR:-$root/build}

# Makes the locale named by $1 (say ru_RU.UTF-8) where the machine lacks it.
make_locale() {
  local name=$1 lang=${1%%.*} charset=${1#*.}
  local canon
  canon=$(printf '%s' "$name" | tr 'A-Z' 'a-z' | sed 's/utf-8$/utf8/')
  locale -a 2>/dev/null | tr 'A-Z' 'a-z' | grep -qx "$canon" && return 0
  echo "Making the locale $name"
  localedef -i "$lang" -f "$charset" "$name"
}
