#!/usr/bin/env bash
# The Debian packages of the build tree (CPack, as scripts/package runs it on its Release tree):
# unpacked into a throwaway root they hold the station's files, declare their dependencies and
# conffiles, pass lintian without an error, and the installed estacao and painel run against a
# demo database made by the installed kavro_schema.
# Arguments: the source folder and the build folder.
set -euo pipefail
source=$1 build=$2
source "$source/tests/deploy/arvore.sh"
work=$(mktemp -d)
painel=
cleanup() {
  [[ -z $painel ]] || kill "$painel" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/dist" >/dev/null
deb() { ls "$work/dist/$1"_*.deb; }
root=$work/root
for p in kavro-estacao kavro-painel kavro-simuladores; do
  dpkg -x "$(deb "$p")" "$root"
done
check_files "$root"
check_rpath "$root"

# Control fields: the libraries' packages, the station's package for the others, conffiles.
depends=$(dpkg-deb -f "$(deb kavro-estacao)" Depends)
for d in adduser libqt6core6 libqt6serialport6 libpq5 libcups2 libsqlite3-0 libsystemd0; do
  [[ $depends == *"$d"* ]] || fail "kavro-estacao does not depend on $d: $depends"
done
for p in kavro-painel kavro-simuladores; do
  [[ $(dpkg-deb -f "$(deb "$p")" Depends) == *"kavro-estacao (= "* ]] || fail "$p does not depend on kavro-estacao"
done
[[ $(dpkg-deb -I "$(deb kavro-estacao)" conffiles) == $'/etc/kavro/estacao.ini\n/etc/kavro/estacao.env' ]] \
  || fail "kavro-estacao conffiles: $(dpkg-deb -I "$(deb kavro-estacao)" conffiles)"
[[ $(dpkg-deb -I "$(deb kavro-painel)" conffiles) == $'/etc/kavro/painel.ini\n/etc/kavro/painel.env' ]] \
  || fail "kavro-painel conffiles"
# No unit is enabled by the package: no [Install] link shipped, no systemctl enable in its scripts.
[[ -z $(find "$root/etc" -path '*systemd*' -print -quit) ]] || fail "a unit is enabled by the package"
dpkg-deb -e "$(deb kavro-estacao)" "$work/control"
grep -q 'adduser --system' "$work/control/postinst" || fail "postinst does not make the user kavro"
! grep -q 'systemctl enable' "$work/control/postinst" || fail "postinst enables a unit"

# lintian: warnings are the packager's business, errors are not.
errors=$(lintian --no-tag-display-limit "$work"/dist/*.deb 2>&1 | grep '^E:' || true)
[[ -z $errors ]] || fail "lintian: $errors"

# The installed programs against a demo database.
demo=$work/demo
"$root/$bin_dir/kavro_schema" --create "$demo" --demo >/dev/null
# wait_line FILE TEXT: until FILE has a line with TEXT (15 s), following the file as it grows.
wait_line() {
  grep -q -m1 -- "$2" < <(timeout 15 tail -n +1 -f "$1") || fail "no '$2' in $1: $(cat "$1")"
}
"$root/$bin_dir/painel" --config "$root/etc/kavro/painel.ini" --db "$demo" --listen 127.0.0.1:0 >"$work/painel.log" 2>&1 &
painel=$!
wait_line "$work/painel.log" "painel: http://"
port=$(sed -n 's|painel: http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/painel.log")
answer=$(curl -s -i --max-time 15 "http://127.0.0.1:$port/api/dia")
[[ $answer == "HTTP/1.1 200"* && $answer == *'"linhas"'* ]] || fail "painel /api/dia: $answer"

# The station, headless, without a line to run: loads its module from its own folder, adopts the
# session and ends at once.
out=$(QT_QPA_PLATFORM=offscreen timeout 60 "$root/usr/bin/kavro-estacao" --headless \
  --config "$root/etc/kavro/estacao.ini" --db "$demo" --line 1 2>&1) || fail "estacao: $out"
[[ $out == *"DBSync: 5 session parameters"* ]] || fail "estacao did not load its module: $out"
echo "ok"
