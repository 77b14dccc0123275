# Wine for the scripts (sourced, not run): the loader that runs Windows
# programs and the server of the same installation, chosen as the tests
# choose them: wine64 on the PATH, Debian's /usr/lib/wine/wine64 (behind its
# `wine` wrapper), then `wine`. Built-in programs then run as 64-bit
# processes even where Wine's 32-bit part is installed too.
#
#   . "$repo/scripts/lib/wine.sh"
#   sveltix_find_wine || exit 1      # sets wine_loader and wine_server
#   "$wine_loader" wineboot -i; "$wine_server" -w

sveltix_find_wine() {
  wine_loader=
  wine_server=
  if command -v wine64 >/dev/null 2>&1; then
    wine_loader=$(command -v wine64)
  elif [ -x /usr/lib/wine/wine64 ]; then
    wine_loader=/usr/lib/wine/wine64
  elif command -v wine >/dev/null 2>&1; then
    wine_loader=$(command -v wine)
  else
    return 1
  fi
  local dir name
  dir=$(dirname "$wine_loader")
  for name in wineserver wineserver64; do
    if [ -x "$dir/$name" ]; then
      wine_server=$dir/$name
      break
    fi
  done
  if [ -z "$wine_server" ]; then
    wine_server=$(command -v wineserver 2>/dev/null) || return 1
  fi
  # The processes Wine starts take the same loader and server.
  case "$(basename "$wine_loader")" in
    wine64) export WINELOADER="$wine_loader" ;;
  esac
  export WINESERVER="$wine_server"
}
