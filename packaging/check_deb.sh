#!/usr/bin/env bash
# Builds the Debian package from a build tree, checks its dependencies and contents, unpacks it into
# a scratch folder and runs the unpacked console's --version without a display.
# usage: check_deb.sh CPACK_CONFIG SCRATCH_DIR APP_ID VERSION
set -euo pipefail
config=$1
scratch=$2
app_id=$3
version=$4
rm -rf "$scratch"
mkdir -p "$scratch"

cpack --config "$config" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; exit 1; }
deb=$(find "$scratch" -maxdepth 1 -name 'mesh-console_*.deb' | head -n1)
[ -n "$deb" ] || { echo "no package in $scratch"; cat "$scratch/cpack.log"; exit 1; }
echo "package: $deb"

failures=0
check() { # description command...
    local what=$1
    shift
    if "$@"; then
        echo "ok   $what"
    else
        echo "FAIL $what"
        failures=$((failures + 1))
    fi
}

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Computed from the linked libraries, not written by hand.
for library in libc6 libstdc++6 libqt5core5a libqt5gui5 libqt5widgets5 libqt5serialport5; do
    check "depends on $library" grep -q "\b$library\b" <<<"$depends"
done
check "version $version" test "$(dpkg-deb -f "$deb" Version)" = "$version"

dpkg-deb -x "$deb" "$scratch/root"
for file in usr/bin/mesh-console usr/bin/mesh-module-sim \
    "usr/share/applications/$app_id.desktop" \
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
    "usr/share/metainfo/$app_id.metainfo.xml" \
    usr/share/doc/mesh-console/README.md; do
    check "contains /$file" test -s "$scratch/root/$file"
done

# No display of any kind: --version must not need one.
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$scratch/root/usr/bin/mesh-console" --version)
echo "unpacked mesh-console --version: $output"
check "unpacked console answers --version" test "$output" = "mesh-console $version"

[ "$failures" -eq 0 ]
