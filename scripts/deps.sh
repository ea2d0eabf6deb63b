#!/usr/bin/env bash
# Installs the Debian packages that are missing.
#   bash scripts/deps.sh          what the main job builds and runs with
#   bash scripts/deps.sh --test   that, and what the tests need besides: the test
#                                 toolchain, the readers that open our reports and
#                                 pictures, and the comma-decimal test locale
set -euo pipefail
# The build, the libraries the product links, and the fonts it draws with
# (fonts-liberation2 keeps the metrics of the faces the dialogs and prints name).
packages=(cmake ninja-build g++ pkg-config nlohmann-json3-dev libhidapi-dev libudev-dev libcairo2-dev
  fonts-dejavu-core fonts-liberation2)
test_packages=(clang libclang-rt-14-dev lld libgtest-dev libgmock-dev googletest libbenchmark-dev locales
  libreoffice-writer-nogui libreoffice-draw-nogui)
with_tests=0
case "${1:-}" in
  "") ;;
  --test) with_tests=1 ;;
  *) echo "usage: bash scripts/deps.sh [--test]" >&2; exit 2 ;;
esac
((with_tests)) && packages+=("${test_packages[@]}")

sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# One comma-decimal locale for the tests that check locale-dependent formatting.
if ((with_tests)) && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo_cmd sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
  $sudo_cmd locale-gen >/dev/null
fi
