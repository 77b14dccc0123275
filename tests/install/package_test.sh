#!/usr/bin/env bash
# The Debian package, built from this build tree with cpack, unpacked with
# dpkg -x into a temporary root and used from there: --version, --help, and
# two temporary prefixes driven by the one unpacked copy (set up by
# sveltix --setup, each with its own records), the completion against the
# unpacked Purgr17, the same tree from `cmake --install --component system`,
# and lintian where it is installed. Skips (77) without dpkg-deb or
# dpkg-shlibdeps.
#
#   package_test.sh SOURCE_DIR BUILD_DIR VERSION
set -uo pipefail
source_dir=$1 build_dir=$2 version=$3
for tool in dpkg-deb dpkg-shlibdeps cpack; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_in() {  # what, needle, haystack
  case "$3" in *"$2"*) ;; *) fail "$1: no [$2] in [$3]" ;; esac
}

# ---- The package and its tree
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb=$work/deb/sveltix_${version}_amd64.deb
[ -f "$deb" ] || { ls "$work/deb"; echo "FAIL: no $deb"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
expect_in "dependencies from dpkg-shlibdeps" "libncursesw6" "$depends"
dpkg -x "$deb" "$work/unpacked"
cmake --install "$build_dir" --prefix "$work/local/usr" --component system >/dev/null
tree() { (cd "$1" && find . | sort); }
[ "$(tree "$work/unpacked")" = "$(tree "$work/local")" ] ||
  fail "cmake --install lays out another tree: $(diff <(tree "$work/unpacked") <(tree "$work/local"))"
for file in usr/bin/sveltix usr/bin/Purgr17 usr/share/sveltix/english.MES usr/share/sveltix/UNINSTAL.INI \
  usr/share/man/man1/sveltix.1.gz usr/share/man/man1/Purgr17.1.gz \
  usr/share/bash-completion/completions/sveltix usr/share/doc/sveltix/README.md \
  usr/share/doc/sveltix/copyright usr/share/doc/sveltix/docs/command-line.md; do
  [ -e "$work/unpacked/$file" ] || fail "the package has no $file"
done
[ "$(readlink "$work/unpacked/usr/bin/purgr17")" = Purgr17 ] || fail "purgr17 is no link to Purgr17"
if command -v lintian >/dev/null; then
  errors=$(lintian "$deb" 2>/dev/null | grep '^E:')
  [ -z "$errors" ] || fail "lintian: $errors"
fi

# ---- The programs from the unpacked root
bin=$work/unpacked/usr/bin
run() {  # out-name, program, args...: status into $status, output in $work/out-name.{out,err}
  local name=$1
  shift
  env -u WINEPREFIX HOME="$work/home" "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null
  status=$?
}
run v "$bin/sveltix" --version
[ "$status" -eq 0 ] && [ "$(cat "$work/v.out")" = "sveltix $version" ] || fail "sveltix --version: $(cat "$work/v.out")"
run v "$bin/purgr17" --version --json
expect_in "Purgr17 --version --json" "\"version\": \"$version\"" "$(cat "$work/v.out")"
for program in sveltix Purgr17; do
  run h "$bin/$program" --help
  [ "$status" -eq 0 ] && [ -s "$work/h.out" ] || fail "$program --help gave $status"
done

# Two prefixes as wineboot lays them out, without Wine.
for p in one two; do
  prefix=$work/$p
  mkdir -p "$prefix/dosdevices" "$prefix/drive_c/windows/system32"
  printf '[windows]\r\n' >"$prefix/drive_c/windows/win.ini"
  printf '[drivers]\r\n' >"$prefix/drive_c/windows/system.ini"
  ln -s ../drive_c "$prefix/dosdevices/c:"
  ln -s / "$prefix/dosdevices/z:"
done
mkdir -p "$work/home"
before_unpacked=$(tree "$work/unpacked")

run none "$bin/sveltix" --prefix "$work/one" --before Paint
[ "$status" -eq 3 ] || fail "a prefix without configuration gave $status"
expect_in "a prefix without configuration" "sveltix --setup" "$(cat "$work/none.err")"
[ ! -e "$work/one/drive_c/SVELTIX" ] || fail "the refused run left C:\\SVELTIX behind"

run setup "$bin/sveltix" --setup --prefix "$work/one"
[ "$status" -eq 0 ] || fail "--setup gave $status: $(cat "$work/setup.err")"
expect_in "--setup" "Wrote $work/one/drive_c/SVELTIX/UNINSTAL.INI" "$(cat "$work/setup.out")"
run setup env SVELTIX_LANGUAGE=italian WINEPREFIX="$work/two" "$bin/sveltix" --setup
[ "$status" -eq 0 ] || fail "--setup on \$WINEPREFIX gave $status"

# The road by commands, a different installation on each prefix.
road() {  # prefix, name, file the installation adds
  run before "$bin/sveltix" --prefix "$1" --before "$2"
  [ "$status" -eq 0 ] || fail "--before $2: $status $(cat "$work/before.err")"
  echo program >"$1/drive_c/windows/$3"
  run after "$bin/sveltix" --prefix "$1" --after
  [ "$status" -eq 0 ] || fail "--after $2: $status $(cat "$work/after.err")"
}
road "$work/one" Paint paint.exe
expect_in "the language files from the share folder" "Save directory: C:\\SVELTIX\\SAVE" "$(cat "$work/before.err")"
road "$work/two" Draw draw.exe
expect_in "the Italian texts of the second prefix" "salvataggio" "$(cat "$work/before.err")"
run list "$bin/Purgr17" --list --prefix "$work/one"
[ "$(cut -f1,2 "$work/list.out")" = "$(printf '1\tPaint')" ] || fail "prefix one lists: $(cat "$work/list.out")"
run list "$bin/purgr17" --list --prefix "$work/two"
[ "$(cut -f1,2 "$work/list.out")" = "$(printf '1\tDraw')" ] || fail "prefix two lists: $(cat "$work/list.out")"
run show "$bin/Purgr17" --show 1 --prefix "$work/two"
expect_in "--show on prefix two" "C:\\WINDOWS\\draw.exe" "$(cat "$work/show.out")"
run remove "$bin/Purgr17" --remove 1 --yes --prefix "$work/one"
[ "$status" -eq 0 ] || fail "--remove gave $status: $(cat "$work/remove.err")"
[ ! -e "$work/one/drive_c/windows/paint.exe" ] && [ -n "$(find "$work/one/removed" -iname paint.exe)" ] ||
  fail "the removal did not move paint.exe to prefix one's A:"
[ -e "$work/two/drive_c/windows/draw.exe" ] || fail "the removal on prefix one touched prefix two"
run list "$bin/Purgr17" --list --prefix "$work/two"
[ "$(cut -f1 "$work/list.out")" = 1 ] || fail "prefix two lost its record: $(cat "$work/list.out")"
[ "$(tree "$work/unpacked")" = "$before_unpacked" ] || fail "the programs wrote into their installed tree"

# The completion offers prefix two's installation from the unpacked Purgr17.
# shellcheck source=/dev/null
. "$work/unpacked/usr/share/bash-completion/completions/sveltix"
COMP_WORDS=("$bin/Purgr17" --prefix "$work/two" --show "")
COMP_CWORD=4
_sveltix
[ "${COMPREPLY[*]}" = 1 ] || fail "completion of --show offers [${COMPREPLY[*]}]"

[ "$failures" -eq 0 ] && echo "package: all checks pass"
exit $((failures > 0))
