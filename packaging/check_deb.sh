#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Builds the Debian package from a build tree, checks its dependencies and contents, runs lintian on
# it, unpacks it into a scratch folder and runs the unpacked console's --version without a display.
# usage: check_deb.sh CPACK_CONFIG SCRATCH_DIR APP_ID VERSION MAINTAINER MANUALS(ON|OFF) QT(5|6)
#        PLOTS(ON|OFF)
set -euo pipefail
config=$1
scratch=$2
app_id=$3
version=$4
maintainer=$5
manuals=$6
qt=$7
plots=$8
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
# Computed from the linked libraries, not written by hand: those of the Qt built with, and no other
# Qt's.
if [ "$qt" = 5 ]; then
    libraries=(libqt5core5a libqt5gui5 libqt5widgets5 libqt5network5 libqt5serialport5)
    plot_libraries=(libqwt-qt5-6 libqt5svg5)
    translations=qttranslations5-l10n
    other_qt=6
else
    libraries=(libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6serialport6)
    plot_libraries=('libqwt-qt6-[0-9.]*' libqt6svg6)
    translations=qt6-translations-l10n
    other_qt=5
fi
for library in libc6 libstdc++6 "${libraries[@]}" python3; do
    check "depends on $library" grep -q "\b$library\b" <<<"$depends"
done
for library in "${plot_libraries[@]}"; do
    if [ "$plots" = ON ]; then
        check "depends on $library" grep -q "\b$library\b" <<<"$depends"
    else
        check "does not depend on $library (no plots)" bash -c '! grep -q "\b$1\b" <<<"$2"' _ \
            "$library" "$depends"
    fi
done
check "depends on no Qt $other_qt library" bash -c '! grep -q "\blibqt$1" <<<"$2"' _ "$other_qt" \
    "$depends"
check "recommends $translations" grep -q "\b$translations\b" <<<"$(dpkg-deb -f "$deb" Recommends)"
check "version $version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
check "maintainer $maintainer" test "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer"

dpkg-deb -x "$deb" "$scratch/root"
programs=(mesh-console mesh-cli mesh-module-sim)
if [ "$plots" = ON ]; then
    programs+=(mesh-plot)
else
    check "no mesh-plot without the plots" test ! -e "$scratch/root/usr/bin/mesh-plot"
fi
files=("usr/share/applications/$app_id.desktop"
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    "usr/share/metainfo/$app_id.metainfo.xml"
    usr/share/doc/mesh-console/README.md
    usr/share/doc/mesh-console/copyright
    usr/share/doc/mesh-console/changelog.gz
    usr/share/bash-completion/completions/mesh-cli
    usr/share/mesh-console/wireshark/meshuart.lua)
for program in "${programs[@]}"; do
    files+=("usr/bin/$program")
    if [ "$manuals" = ON ]; then
        files+=("usr/share/man/man1/$program.1.gz")
    fi
done
# The installed README's pictures and pages under docs/ come with it.
while read -r linked; do
    files+=("usr/share/doc/mesh-console/$linked")
done < <(grep -o '](docs/[^)#]*' "$(dirname "$0")/../README.md" | cut -c3- | sort -u)
# Every example script, for the README's CI job.
for example in "$(dirname "$0")"/../examples/*.mesh "$(dirname "$0")"/../examples/*.py \
    "$(dirname "$0")"/../examples/*.yaml; do
    files+=("usr/share/doc/mesh-console/examples/$(basename "$example")")
done
# The Python package where Debian's Python 3 reads it, and its dist-info beside it.
python_dir=usr/lib/python3/dist-packages
for module in "$(dirname "$0")"/../python/meshconsole/*.py; do
    files+=("$python_dir/meshconsole/$(basename "$module")")
done
dist_info=$python_dir/meshconsole-$version.dist-info
files+=("$dist_info/METADATA" "$dist_info/entry_points.txt" "$dist_info/top_level.txt")
for file in "${files[@]}"; do
    check "contains /$file" test -s "$scratch/root/$file"
done
for program in "${programs[@]}"; do
    check "/usr/bin/$program stripped" \
        bash -c '! readelf -S "$1" | grep -q "\.debug_\|\.symtab"' _ "$scratch/root/usr/bin/$program"
    [ "$manuals" = ON ] || continue
    # A page help2man wrote from the program's own help: its options are in it.
    check "manual page of $program names --help" \
        bash -c 'gzip -dc "$1" | grep -q "help"' _ "$scratch/root/usr/share/man/man1/$program.1.gz"
done
check "copyright is machine-readable" \
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$scratch/root/usr/share/doc/mesh-console/copyright"
check "changelog names version $version" \
    bash -c 'gzip -dc "$1" | head -n1 | grep -qF "mesh-console ($2)"' _ \
    "$scratch/root/usr/share/doc/mesh-console/changelog.gz" "$version"

# lintian: no errors, and today no warnings either. What it still notes (-I), let through:
#   binary-has-unneeded-section .comment   CPack's strip keeps the compiler's version note; the
#                                          debug sections and symbol tables are gone (checked above)
#   hardening-no-bindnow, hardening-no-fortify-functions
#                                          the programs are built with the project's own flags, not
#                                          dpkg-buildflags; the compiler's defaults (PIE, relro,
#                                          stack protector) are kept
if lintian --fail-on error --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1; then
    echo "ok   lintian finds no errors"
else
    echo "FAIL lintian finds errors"
    failures=$((failures + 1))
fi
cat "$scratch/lintian.log"

check "dist-info names version $version" grep -qx "Version: $version" "$scratch/root/$dist_info/METADATA"
check "entry point registers the pytest plugin once, by its module's name" \
    grep -qx 'meshconsole.pytest_plugin = meshconsole.pytest_plugin' "$scratch/root/$dist_info/entry_points.txt"
check "no compiled Python in the package" \
    bash -c '! find "$1" -name "*.pyc" -o -name __pycache__ | grep -q .' _ "$scratch/root"
# The unpacked package as Debian's Python reads it: the modules import, and pytest loads the plugin
# by its entry point (its options are in --help) without -p.
python_path="$scratch/root/$python_dir"
check "unpacked meshconsole imports with pytest and labgrid" \
    env PYTHONPATH="$python_path" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c \
    'import meshconsole, meshconsole.pytest_plugin, meshconsole.labgrid'
check "pytest loads the unpacked plugin by itself" \
    bash -c 'cd "$1" && env PYTHONPATH="$2" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m pytest \
        -p no:cacheprovider --help | grep -q -- --mesh-port' _ "$scratch" "$python_path"

# No display of any kind: --version must not need one.
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$scratch/root/usr/bin/mesh-console" --version)
echo "unpacked mesh-console --version: $output"
check "unpacked console answers --version" test "$output" = "mesh-console $version"
if [ "$plots" = ON ]; then
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$scratch/root/usr/bin/mesh-plot" --version)
    check "unpacked mesh-plot answers --version" test "$output" = "mesh-plot $version"
fi

[ "$failures" -eq 0 ]
