# Debian packages the build, the tests and the demo need. Sourced by the
# scripts; installs only what is missing, so a second run is quick.
RAVLO_PACKAGES=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev
  libcurl4-openssl-dev libjsoncpp-dev libssl-dev
  libboost-dev libboost-thread-dev libboost-system-dev libboost-date-time-dev
  p7zip-full 7zip
  libzip-dev libpugixml-dev libcpp-httplib-dev zip
  openssl curl
  libx11-dev libcairo2-dev libpango1.0-dev libfontconfig-dev fonts-wqy-microhei xvfb xdotool imagemagick
  g++-mingw-w64-i686-posix
)

# What scripts/fuzz.sh needs besides: clang with libFuzzer's runtime.
RAVLO_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

ravlo_install_packages() {
  local missing=()
  local p
  for p in "${RAVLO_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
