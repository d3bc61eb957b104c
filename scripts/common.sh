# Shared by the scripts: installs the Debian packages a step needs, only those
# that are missing, so that running a script twice costs nothing more.

# need_packages PACKAGE...
need_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # On a fresh desktop the automatic updates hold the package manager's lock for
  # a while after boot: wait for it rather than fail.
  local wait=(-o DPkg::Lock::Timeout=600)
  "${sudo[@]}" apt-get "${wait[@]}" update -q
  "${sudo[@]}" apt-get "${wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
}

# What every build of Ordalis needs: the compiler, CMake, Qt 6 and its French (the
# window loads it, a test checks it), and the test libraries.
BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-translations-l10n libxcb1-dev pkg-config
  libgtest-dev libbenchmark-dev python3)

# configure_build FOLDER [CMAKE OPTION...]
# Under continuous integration (CI set), warnings are errors.
configure_build() {
  local folder=$1
  shift
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORDALIS_WERROR="$([ -n "${CI:-}" ] && echo ON || echo OFF)" "$@"
}
