#!/usr/bin/env bash
# The bash completion: registered for the three names, the options of each
# program, and the base numbers of "Purgr17 --list" for the prefix and the
# settings given so far (a stand-in Purgr17 on the path answers --list).
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/Purgr17" <<'STUB'
#!/usr/bin/env bash
# Lists other installations for each prefix; a call it does not expect
# lists nothing.
case "$*" in
  "--list") printf '7\tDefault\t1\t10\n' ;;
  "--list --prefix /p1") printf '3\tPaint\t5\t100\n12\tDraw\t2\t20\n' ;;
  "--list --prefix /p2 --config u.ini") printf '14\tOther\t1\t1\n' ;;
esac
STUB
chmod +x "$work/Purgr17"
PATH=$work:$PATH
# shellcheck source=/dev/null
. "$source_dir/data/completion/sveltix"

failures=0
check() {  # name, expected replies (sorted, space-separated), words...; the last word is completed
  local name=$1 expected=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _sveltix
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$expected" ]; then
    echo "FAIL $name: expected [$expected], got [$got]"
    failures=$((failures + 1))
  fi
}

for name in sveltix Purgr17 purgr17; do
  complete -p "$name" | grep -q -- '-F _sveltix' || { echo "FAIL: $name has no completion"; failures=$((failures + 1)); }
done


check "eraser option prefix" "--dry-run" Purgr17 --dr
check "lower-case name" "--show" purgr17 --sh
check "snapshot options" "--setup" sveltix --s
check "snapshot option prefix" "--setup" sveltix --se
check "no eraser option for sveltix" "" sveltix --li
check "no name offered" "" sveltix --before ""
check "default prefix" "7" Purgr17 --show ""
check "prefix given" "12 3" Purgr17 --prefix /p1 --remove ""
check "a number's start" "12" Purgr17 --prefix /p1 --dry-run 1
check "after =" "14" Purgr17 --prefix = /p2 --config u.ini --show = ""
check "the numbers for the own uninstaller and the report" "7" Purgr17 --uninstall ""
check "eraser option prefix, newer options" "--report" Purgr17 --rep
check "nothing to put back offered" "" Purgr17 --put-back ""
mkdir -p "$work/prefixes/one" "$work/prefixes/two"
check "a prefix is a directory" "$work/prefixes/one $work/prefixes/two" Purgr17 --prefix "$work/prefixes/"

[ "$failures" -eq 0 ] && echo "completion: all cases pass"
exit $((failures > 0))
