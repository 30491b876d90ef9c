# Checks of an installed tree (a DESTDIR install or unpacked packages), sourced by the deploy tests.
# Each check prints what is wrong and returns non-zero; the tests run under set -e.

bin_dir=usr/lib/kavro/bin
estacao_files=(estacao kavro_schema libProducaoAutomatizada.so libkplatform.so libwtclient.so)
sim_files=(sim_reader sim_scale sim_printer sim_aplipack sim_torfresma)

fail() {
  echo "FAIL: $*" >&2
  return 1
}

# check_files ROOT: the programs and libraries, their links in /usr/bin, the units, the settings.
check_files() {
  local root=$1 f
  for f in "${estacao_files[@]}" painel "${sim_files[@]}"; do
    [[ -f $root/$bin_dir/$f ]] || fail "$bin_dir/$f missing"
  done
  for f in estacao kavro_schema painel "${sim_files[@]}"; do
    [[ -x $root/$bin_dir/$f ]] || fail "$bin_dir/$f not executable"
  done
  [[ $(readlink "$root/usr/bin/kavro-estacao") == ../lib/kavro/bin/estacao ]] || fail "usr/bin/kavro-estacao"
  [[ $(readlink "$root/usr/bin/kavro-schema") == ../lib/kavro/bin/kavro_schema ]] || fail "usr/bin/kavro-schema"
  [[ $(readlink "$root/usr/bin/kavro-painel") == ../lib/kavro/bin/painel ]] || fail "usr/bin/kavro-painel"
  for f in lib/systemd/system/kavro-estacao@.service lib/systemd/system/kavro-painel.service \
    etc/kavro/estacao.ini etc/kavro/estacao.env etc/kavro/painel.ini etc/kavro/painel.env; do
    [[ -f $root/$f ]] || fail "$f missing"
  done
  [[ ! -e $root/$bin_dir/sim_opcua ]] || fail "sim_opcua (a script of the source tree) installed"
}

# check_rpath ROOT: every program and library finds its siblings through $ORIGIN and nothing else.
check_rpath() {
  local root=$1 f path
  for f in "$root/$bin_dir"/*; do
    path=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    [[ $path == '$ORIGIN' ]] || fail "${f#"$root"/}: RUNPATH '$path', not \$ORIGIN"
  done
  # The installed copy of the platform library, not the build tree's.
  ldd "$root/$bin_dir/estacao" | grep -q "=> $root/$bin_dir/libkplatform.so" \
    || fail "installed estacao does not load the installed libkplatform: $(ldd "$root/$bin_dir/estacao")"
}

# check_units ROOT: systemd-analyze verify passes for both units in the tree (the host's own units
# stand in for the targets they name) and each one's exposure is at most 4.0.
check_units() {
  local root=$1 out unit level
  cp -an /lib/systemd/system/. "$root/lib/systemd/system/"
  out=$(systemd-analyze verify --root="$root" kavro-estacao@1.service kavro-painel.service 2>&1) \
    || fail "systemd-analyze verify: $out"
  [[ -z $out ]] || fail "systemd-analyze verify: $out"
  for unit in kavro-estacao@.service kavro-painel.service; do
    out=$(systemd-analyze security --offline=true "$root/lib/systemd/system/$unit" 2>&1) \
      || fail "systemd-analyze security $unit: $out"
    level=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$out")
    [[ -n $level ]] || fail "no exposure level for $unit: $out"
    awk -v l="$level" 'BEGIN { exit !(l <= 4.0) }' || fail "$unit exposure $level > 4.0"
    echo "$unit: exposure $level"
  done
}
