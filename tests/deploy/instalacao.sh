#!/usr/bin/env bash
# The build tree installed as a package would (DESTDIR, prefix /usr): files where the units and the
# plant expect them, RPATH $ORIGIN, and units that systemd accepts and that are hardened.
# Arguments: the source folder and the build folder.
set -euo pipefail
source=$1 build=$2
source "$source/tests/deploy/arvore.sh"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
check_files "$root"
check_rpath "$root"
check_units "$root"
echo "ok"
