#!/usr/bin/env bash
# Makes a fresh Wine prefix for one test run, or removes it afterwards.
#   wine_prefix.sh create|remove WINE_LOADER WINE_SERVER
# The prefix is $WINEPREFIX. Creating it (wineboot) takes 10-30 s, which is why
# it happens once, before the tests that run programs under Wine.
set -euo pipefail
action=$1 wine_loader=$2 wine_server=$3
: "${WINEPREFIX:?WINEPREFIX must name the prefix folder}"

case $action in
create)
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # No Mono or Gecko: the programs are plain console programs, and without
    # a display their installers could only fail.
    WINEDLLOVERRIDES="mscoree,mshtml=" "$wine_loader" wineboot --init
    # wineboot returns before the services it started have settled.
    "$wine_server" -w
    ;;
remove)
    "$wine_server" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    ;;
*)
    echo "unknown action: $action" >&2
    exit 2
    ;;
esac
