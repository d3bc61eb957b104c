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

# need_locale NAME (for example fr_FR.UTF-8)
# Generates a locale that tests run under, when the system lacks it.
need_locale() {
  local name=$1
  local wanted
  wanted=$(echo "$name" | tr 'A-Z' 'a-z' | tr -d '-')
  if locale -a 2>/dev/null | tr 'A-Z' 'a-z' | tr -d '-' | grep -qx "$wanted"; then return 0; fi
  need_packages locales
  echo "Generating the locale: $name"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # Listed in locale.gen, so that a later locale-gen keeps it.
  if ! grep -qx "$name ${name#*.}" /etc/locale.gen 2>/dev/null; then
    echo "$name ${name#*.}" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo[@]}" locale-gen
}

# What every build of Ordalis needs: the compiler, CMake, Qt 6 and its French (the
# window loads it, a test checks it), and the test libraries.
BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-translations-l10n libxcb1-dev pkg-config
  libgtest-dev libbenchmark-dev python3)
# The locale the tests run the Exif command under besides C: its numbers take a decimal comma.
TEST_LOCALE=fr_FR.UTF-8
# What the tests use besides the build: an exFAT stick, made and mounted through FUSE,
# for the save on a drive that ignores letter case and refuses some names; and libfuse3,
# for the slow device the benchmarks built beside the tests model.
TEST_PACKAGES=(exfatprogs exfat-fuse libfuse3-dev fuse3)

# configure_build PRESET [CMAKE OPTION...]
# Configures one of the builds named in CMakePresets.json (default, core, asan,
# fuzz); under continuous integration (CI set), warnings are errors.
configure_build() {
  local preset=$1
  shift
  cmake --preset "$preset" -DORDALIS_WERROR="$([ -n "${CI:-}" ] && echo ON || echo OFF)" "$@"
}
