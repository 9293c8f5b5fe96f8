#!/bin/sh
# Makes sure the Debian packages the build and tests need are installed.
# As root it installs what is missing; otherwise it prints the apt-get line and fails.
missing=""
for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing="$missing $pkg"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq </dev/null || exit 1
    apt-get install -y -qq $missing </dev/null || exit 1
    exit 0
fi
echo "Missing Debian packages. Install them with:"
echo "  sudo apt-get install -y$missing"
exit 1
