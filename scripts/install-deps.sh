#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running tovi need.
# Does nothing when everything is present; uses sudo when not run as root.
set -euo pipefail

packages=(
    cmake make g++ pkgconf
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
    fonts-ipafont-gothic fonts-ipafont-mincho
    xvfb xauth
    libreoffice-writer-nogui
    pandoc
    python3 python3-aiosmtpd openssl
    poppler-utils
    jlha-utils libarchive-tools gzip clang libclang-rt-14-dev
    lhasa 7zip
    g++-mingw-w64-x86-64 wine
    qtkeychain-qt6-dev
    libharfbuzz-dev libpodofo-dev python3-fitz
    libdtl-dev
    libmecab-dev mecab-ipadic-utf8
    at-spi2-core python3-pyatspi dbus-daemon
    desktop-file-utils appstream mandoc
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
