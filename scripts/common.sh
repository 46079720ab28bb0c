# Shared by run.sh and test.sh: install what is missing, then configure and
# build. Sourced, not run.

FRX_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev libgl-dev
  zlib1g-dev libjpeg62-turbo-dev libcups2-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev liblua5.4-dev
  fonts-liberation2 fonts-wine libfontconfig-dev qt6-translations-l10n
  cups cups-client printer-driver-cups-pdf poppler-utils
  fp-compiler
  lintian
)

frx_install_packages() {
  local missing=()
  local p
  for p in "${FRX_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# frx_build BUILD_DIR [cmake args...]
frx_build() {
  local dir="$1"
  shift
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.ccache}"
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
  # Paths inside the checkout are hashed relative to it, so another clone of
  # the project (CI, a second work tree) reuses the same cache entries.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$(nproc)"
}
