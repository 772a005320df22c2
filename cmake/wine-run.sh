#!/bin/sh
# Runs a cross-built program under Wine, quietly, in a prefix of the build tree.
: "${WINEPREFIX:=$(pwd)/.wine}"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32
exec wine "$@"
