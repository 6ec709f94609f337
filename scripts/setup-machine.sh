#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine, and the Russian locale.
set -euo pipefail

as_root() {
    if [ "$(id -u)" = 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "setup-machine: something is missing and installing it needs root: run this as root, or install sudo" >&2
        return 1
    fi
}

packages=(
    cmake make googletest locales
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
    wine wine64
    xvfb xdotool imagemagick
    dante-server microsocks
    attr
)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine in this locale gives the ANSI code page 1251 and the Russian separators.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
    as_root sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    as_root locale-gen >/dev/null
fi
