# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Sourced by run.sh and test.sh: installs the Debian packages that are missing.
# Build needs; what the console loads at run time (the fonts its texts are measured to fit, Qt's
# Chinese texts); the tests also need Xvfb and xdotool for the whole-program tests, xrdb
# (x11-xserver-utils) to set a test X server's Xft.dpi as a desktop session does, clang with its
# runtime libraries (libFuzzer, sanitizers) for the fuzz targets, clang-tidy and clang-format for
# the naming and layout checks, universal-ctags for scripts/function_lengths.sh, the desktop entry
# and metainfo validators, dpkg-dev and file for the Debian package (cpack -G DEB with
# dpkg-shlibdeps), lintian to check it, and bash-completion to try mesh-cli's completion, tshark
# and ser2net for the captures and network ports, pytest and labgrid for the Python package
# meshconsole (its plugin and its labgrid driver). Qt's Linguist tools (qttools5-dev for their
# CMake package) compile the window's English catalogue; help2man writes the manual pages at build
# time; Qwt draws the measurement plots (Qt's SVG module writes them as SVG), libedit edits the
# shell's lines.
BUILD_PACKAGES=(build-essential cmake qtbase5-dev libqt5serialport5-dev qttools5-dev
                qttools5-dev-tools help2man libqwt-qt5-dev libqt5svg5-dev libedit-dev)
RUN_PACKAGES=(fonts-dejavu-core fonts-wqy-microhei qttranslations5-l10n)
TEST_PACKAGES=(xvfb xauth xdotool x11-xserver-utils imagemagick fonts-noto-cjk clang-14
               libclang-rt-14-dev clang-tidy-14 clang-format-14 desktop-file-utils appstream dpkg-dev
               file lintian bash-completion tshark ser2net universal-ctags python3-pytest
               python3-labgrid)
# The second tree of ./test.sh, built with Debian's Qt 6 (6.4): base, serial port, SVG, the
# Linguist tools with their CMake package, and Qt 6's own Chinese texts. Debian 12 has no Qwt for
# Qt 6, so that tree has no plots; ./run.sh needs none of these.
QT6_PACKAGES=(qt6-base-dev qt6-serialport-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools
              qt6-translations-l10n)

ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; return 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build_project() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)"
}

# The whole project and its tests with AddressSanitizer and UndefinedBehaviorSanitizer. Line tables
# only (-g1): the sanitizers' reports still name file and line, and the tree builds some 40 s sooner.
# The tests' precompiled headers save a tenth more here (4:10 to 3:45 on two cores).
build_sanitized() {
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMESH_CONSOLE_SANITIZE=ON \
        -DMESH_CONSOLE_MANUALS=OFF -DMESH_CONSOLE_TEST_HEADERS=ON \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
    cmake --build build-asan -j"$(nproc)"
}

# The project and its tests with Qt 6, for ./test.sh: no benchmarks (their figures are taken in the
# Qt 5 tree), line tables only as in build-asan/, the tests' common headers precompiled (Qt 6's
# QtCore takes long to read).
build_qt6() {
    cmake -S . -B build-qt6 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMESH_CONSOLE_QT=6 \
        -DMESH_CONSOLE_BENCHMARKS=OFF -DMESH_CONSOLE_TEST_HEADERS=ON \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
    cmake --build build-qt6 -j"$(nproc)"
}

# The libFuzzer targets in fuzz/, with clang.
build_fuzzers() {
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
        -DMESH_CONSOLE_FUZZ=ON -DBUILD_TESTING=OFF -DMESH_CONSOLE_MANUALS=OFF >/dev/null
    cmake --build build-fuzz -j"$(nproc)" --target fuzzers
}

# A USB serial adapter (ttyUSB, ttyACM, …): a tty whose device sits on the USB bus. On-board ttyS
# ports are listed by many machines with nothing behind them and do not count.
usb_serial_adapter_present() {
    local tty
    for tty in /sys/class/tty/*; do
        [ -e "$tty/device" ] || continue
        case "$(readlink -f "$tty/device")" in
            */usb*) return 0 ;;
        esac
    done
    return 1
}
