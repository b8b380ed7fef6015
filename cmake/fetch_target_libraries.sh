#!/usr/bin/env bash
# Makes the libraries zorm links (libcrypto and SQLite) for another
# architecture, from Debian's packages, in a folder of this build without
# installing anything: a cross build links zorm against them
# (-DZORM_TARGET_LIBRARIES=DEST/ARCH, which `make cross` passes).
# Usage: fetch_target_libraries.sh packages|sources ARCH DEST
#   packages  unpacks Debian's binary packages for ARCH (libssl-dev,
#             libssl3, libsqlite3-dev, libsqlite3-0); apt must know them (as
#             root, once: dpkg --add-architecture ARCH, then apt-get
#             update). The package of the cross build depends on the
#             target's packages named in their symbols files.
#   sources   builds the libraries with the cross compiler from Debian's
#             source packages (openssl, sqlite3) of this machine's release,
#             for an architecture it has no packages for (riscv64 on Debian
#             12): for zorm's tests alone, since no package of the target
#             can be depended on. Needs dpkg-dev and tclsh (SQLite's build).
#
# Installing the binary packages (apt-get install libssl-dev:ARCH) would tie
# them to this machine's own: Debian's Multi-Arch "same" packages (libc6,
# libssl3, linux-libc-dev and what they pull in) must have one version on
# every architecture installed, so each installation would upgrade this
# machine's libraries, or need a downgrade, to a version the other
# architecture's archive happens to have.
#
# DEST/ARCH then holds the libraries' files (usr/include, usr/lib/<triplet>)
# and, from packages, DEBIAN/symbols, theirs joined, for dpkg-shlibdeps, and
# DEST/ARCH/libc6, the target's own C library of Debian's archive, a build
# other than the cross toolchain's, with which the test of the emulated root
# makes a mixed root.
set -euo pipefail
export LC_ALL=C
usage="usage: fetch_target_libraries.sh packages|sources ARCH DEST"
mode=${1:?$usage} architecture=${2:?$usage} destination=${3:?$usage}
jobs=${JOBS:-$(nproc)}

# Absolute: the builds install into it from their own folders.
root=$(realpath -m -- "$destination")/$architecture
work=$(mktemp -d)
partial=$root.partial
trap 'rm -rf -- "$work" "$partial"' EXIT
# apt downloads as its own user where that user can write the folder.
if ((EUID == 0)) && id _apt >/dev/null 2>&1; then
    chown _apt "$work"
fi
rm -rf -- "$partial"
mkdir -p "$partial"

from_packages() {
    local libraries=(libssl-dev libssl3 libsqlite3-dev libsqlite3-0) names=() package deb control foreign
    # Read whole, then matched: a reader that stopped early could kill dpkg
    # with SIGPIPE under pipefail.
    foreign=$(dpkg --print-foreign-architectures)
    if ! grep -qx -- "$architecture" <<<"$foreign"; then
        echo "apt knows no $architecture packages: as root, dpkg --add-architecture $architecture," \
             "then apt-get update" >&2
        exit 1
    fi
    for package in "${libraries[@]}" libc6; do
        names+=("$package:$architecture")
    done
    (cd "$work" && apt-get download "${names[@]}")
    mkdir -p "$partial/DEBIAN" "$partial/libc6"
    for package in "${libraries[@]}"; do
        deb=("$work/${package}_"*"_$architecture.deb")
        dpkg-deb --extract "${deb[0]}" "$partial"
        # Only the runtime packages have symbols files; the list is read whole.
        control=$(dpkg-deb --ctrl-tarfile "${deb[0]}" | tar -t)
        if grep -qx './symbols' <<<"$control"; then
            dpkg-deb --ctrl-tarfile "${deb[0]}" | tar -xO ./symbols >> "$partial/DEBIAN/symbols"
        fi
    done
    deb=("$work/libc6_"*"_$architecture.deb")
    dpkg-deb --extract "${deb[0]}" "$partial/libc6"
    echo "$architecture: ${names[*]} unpacked into $root"
}

from_sources() {
    local triplet openssl_target codename sources state apt_options
    case $architecture in
        riscv64) triplet=riscv64-linux-gnu openssl_target=linux64-riscv64 ;;
        *) echo "no rule here to build for $architecture from sources" >&2; exit 1 ;;
    esac
    command -v "$triplet-gcc" >/dev/null || { echo "$triplet-gcc not found (Debian: gcc-$triplet)" >&2; exit 1; }
    command -v dpkg-source >/dev/null || { echo "dpkg-source not found (Debian: dpkg-dev)" >&2; exit 1; }
    command -v tclsh >/dev/null || { echo "tclsh not found (Debian: tcl), which SQLite's build needs" >&2; exit 1; }
    # The source packages of this machine's Debian release, from the archive
    # it takes its own packages from, through an apt state of this script's:
    # the machine's apt configuration stays as it is. Its release's own
    # suite, not the security or updates suites, whose source packages a
    # mirror may lack.
    sources=$work/sources.list state=$work/lists
    mkdir -p "$state/partial" "$work/cache" "$work/parts"
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' 'Origin: Debian' \
        > "$work/targets"
    awk -v release="$codename" '$2 == release { print "deb-src " $1 " " $2 " " $3 }' "$work/targets" | sort -u \
        > "$sources"
    [[ -s $sources ]] || { echo "apt names no Debian release this machine takes packages from" >&2; exit 1; }
    ((EUID != 0)) || ! id _apt >/dev/null 2>&1 || chown -R _apt "$state"
    apt_options=(-o "Dir::Etc::SourceList=$sources" -o "Dir::Etc::SourceParts=$work/parts"
                 -o "Dir::State::Lists=$state" -o "Dir::Cache=$work/cache")
    apt-get "${apt_options[@]}" update
    (cd "$work" && apt-get "${apt_options[@]}" source --download-only openssl sqlite3)
    (cd "$work" && dpkg-source --extract openssl_*.dsc openssl > /dev/null &&
        dpkg-source --extract sqlite3_*.dsc sqlite3 > /dev/null)

    (cd "$work/openssl" &&
        ./Configure "$openssl_target" "--cross-compile-prefix=$triplet-" --prefix=/usr "--libdir=lib/$triplet" \
            --openssldir=/usr/lib/ssl shared no-tests > ../openssl-configure.log &&
        make -j "$jobs" build_libs > ../openssl-build.log &&
        make DESTDIR="$partial" install_dev > ../openssl-install.log) ||
        { tail -n 20 "$work"/openssl-*.log >&2; exit 1; }
    (cd "$work/sqlite3" &&
        ./configure "--build=$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" "--host=$triplet" --prefix=/usr "--libdir=/usr/lib/$triplet" --disable-tcl --disable-static \
            > ../sqlite3-configure.log &&
        make -j "$jobs" CROSS_BUILDING=yes libsqlite3.la > ../sqlite3-build.log &&
        make DESTDIR="$partial" CROSS_BUILDING=yes lib_install > ../sqlite3-install.log &&
        install -D -m 0644 sqlite3.h sqlite3ext.h -t "$partial/usr/include") ||
        { tail -n 20 "$work"/sqlite3-*.log >&2; exit 1; }
    echo "$architecture: $(cd "$work" && echo openssl_*.dsc sqlite3_*.dsc) built into $root"
}

case $mode in
    packages) from_packages ;;
    sources) from_sources ;;
    *) echo "$usage" >&2; exit 2 ;;
esac
rm -rf -- "$root"
mv -- "$partial" "$root"
