#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test Scrivora. Safe to run again.
set -euo pipefail

packages=(
  # build (dpkg-dev: the .deb's library dependencies)
  build-essential cmake ninja-build pkg-config dpkg-dev
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev libgl-dev
  zlib1g-dev libzip-dev libexpat1-dev libsqlite3-dev libcups2-dev
  # run
  qt6-qpa-plugins qt6-translations-l10n fonts-noto-cjk fonts-arphic-ukai
  # test
  xvfb xauth poppler-utils libxlsxwriter-dev cups cups-bsd cups-ipp-utils printer-driver-cups-pdf
  fonts-dejavu-core appstream
  # the package checks: lintian and the desktop entry validator; emoji in buyers' names
  lintian desktop-file-utils fonts-noto-color-emoji
  # .xls fixtures written by real writers: xlwt and a spreadsheet program (ssconvert)
  python3-xlwt gnumeric
  # the fuzz target of the document loader (libFuzzer)
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update
$SUDO apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
