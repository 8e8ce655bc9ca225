# Shared set-up for scripts/run, scripts/test, scripts/package and .ci/run:
# Debian packages and the build. Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Building and running the tool and the simulator.
RUN_PACKAGES=(
  g++ cmake ninja-build
  qt6-base-dev qt6-serialport-dev libjpeg-dev
  fonts-wqy-microhei
)
# The test suite on top: GoogleTest; for the real-window tests Xvfb,
# xdotool, the X utilities, ImageMagick and the xcb headers of their helper;
# for the module test's JUnit reports a JUnit reader and xmllint.
TEST_PACKAGES=(
  libgtest-dev
  pkg-config libxcb1-dev xvfb xdotool x11-utils imagemagick
  python3-junitparser libxml2-utils
)
# Making the Debian package: dpkg-shlibdeps and the file type check CPack uses.
PACKAGE_PACKAGES=(dpkg-dev file)

# install_packages <package...>: installs the missing ones as root; as another
# user prints the command to run as root and stops.
install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local install="apt-get install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "Missing Debian packages. Install them once, then try again:"
    echo "  sudo sh -c 'apt-get update && $install'"
    echo "or, on a system without sudo (you are asked for root's password):"
    echo "  su -c 'apt-get update && $install'"
    exit 1
  fi
}

# configure <build-dir> [extra cmake args...]
configure() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

# configure_and_build <build-dir> [extra cmake args...]: configures and builds everything
configure_and_build() {
  configure "$@"
  cmake --build "$ROOT/$1" -j"$(nproc)"
}

# Jobs side by side whose output is shown whole when each ends, so that their
# logs do not interleave.
#   start_logged KEY COMMAND...   starts COMMAND (a function too) in the background
#   finish_logged KEY             waits for it, shows its output, returns its status
declare -gA LOGGED_PIDS=()
LOGGED_DIR=""
LOGGED_COUNT=0
start_logged() {
  local key="$1"; shift
  [ -n "$LOGGED_DIR" ] || LOGGED_DIR="$(mktemp -d)"
  local log="$LOGGED_DIR/$((LOGGED_COUNT += 1)).log"
  "$@" >"$log" 2>&1 &
  LOGGED_PIDS[$key]="$! $log"
}

finish_logged() {
  local pid log status=0
  read -r pid log <<<"${LOGGED_PIDS[$1]}"
  wait "$pid" || status=$?
  cat "$log"
  rm -f "$log"
  unset "LOGGED_PIDS[$1]"
  if [ ${#LOGGED_PIDS[@]} -eq 0 ]; then
    rmdir "$LOGGED_DIR"
    LOGGED_DIR=""
  fi
  return $status
}
