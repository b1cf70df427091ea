#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need; does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake git pkg-config
  libboost1.81-dev libboost-url1.81-dev nlohmann-json3-dev
  libsqlite3-dev libssl-dev libspdlog-dev libfmt-dev
  libgoogle-perftools-dev libmariadb-dev libsystemd-dev
  libgtest-dev figlet mariadb-server mariadb-client
  clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
