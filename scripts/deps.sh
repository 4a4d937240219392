#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, where they are missing.
# Usage: deps.sh build|test
set -euo pipefail

# The windows draw their SVG icon through libqt6svg6 and take the toolkit's own texts from
# qt6-translations-l10n.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libglib2.0-dev shared-mime-info fonts-dejavu-core
          libqt6svg6 qt6-translations-l10n)
if [ "${1:-build}" = test ]; then
    packages+=(libgtest-dev libgcrypt20-dev libbenchmark-dev libglib2.0-bin desktop-file-utils xvfb xdotool xauth)
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
