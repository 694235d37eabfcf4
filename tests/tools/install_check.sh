#!/usr/bin/env bash
# Installs the build into a throwaway prefix and checks the layout, then
# builds a tiny C program against it with pkg-config and runs it.
#   install_check.sh CMAKE BUILD_DIR C_COMPILER SANITIZERS PROGRAMS...
# PROGRAMS are the installed parts this build makes besides the library and
# header: libPictConv.so, qzsettd, qzsettctl.
set -euo pipefail
cmake_bin="$1"; build="$2"; cc="$3"; sanitize="$4"; shift 4
parts=("$@")

tmp="$(mktemp -d "${TMPDIR:-/tmp}/qzsett-install.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
"$cmake_bin" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install check: $*" >&2; exit 1; }

pcfile="$(find "$prefix" -name qzsett.pc -path '*/pkgconfig/*' | head -n1)"
[ -n "$pcfile" ] || fail "no qzsett.pc installed"
libdir="$(dirname "$(dirname "$pcfile")")"

[ -f "$prefix/include/qzsett.h" ] || fail "header missing"
[ -s "$prefix/share/qzsett/schema.json" ] || fail "share/qzsett/schema.json missing"
soname="$(readelf -d "$libdir/libqzsett.so" | sed -n 's/.*Library soname: \[\(.*\)\].*/\1/p')"
# The generated python/qzsett/wire.py names the file the loader finds.
wire="$(dirname "$0")/../../python/qzsett/wire.py"
expected="$(sed -n 's/^LIBRARY_FILE = "\(.*\)"$/\1/p' "$wire")"
[ -n "$expected" ] && [ "$soname" = "$expected" ] || fail "soname is '$soname', $wire says '$expected'"
[ -L "$libdir/libqzsett.so" ] && [ -e "$libdir/$soname" ] || fail "library links missing"
for part in "${parts[@]}"; do
  case "$part" in
    libPictConv.so) [ -f "$libdir/$part" ] || fail "$part is not beside the library" ;;
    *) [ -x "$prefix/bin/$part" ] || fail "$part missing from bin" ;;
  esac
done

export PKG_CONFIG_PATH="$(dirname "$pcfile")"
flags="$(pkg-config --cflags --libs qzsett)"
case "$flags" in *-lqzsett*) ;; *) fail "pkg-config gave '$flags'" ;; esac

# The program uses Sett_GetDefault when this build exports it.
have_default=0
if nm -D --defined-only "$libdir/libqzsett.so" | grep -qw Sett_GetDefault; then have_default=1; fi
cat > "$tmp/tiny.c" <<'C'
#include <qzsett.h>
#include <stdio.h>
#include <string.h>
int main(void) {
  Sett_FreeMem(NULL);
#if HAVE_DEFAULT
  char *xml = NULL;
  if (!Sett_GetDefault(1, &xml, NULL) || !xml || !strstr(xml, "RootXML")) return 1;
  Sett_FreeMem(xml);
#endif
  puts("tiny client ok");
  return 0;
}
C
extra=()
[ -n "$sanitize" ] && extra=(-fsanitize="$sanitize")
# shellcheck disable=SC2086
"$cc" -std=c99 -Wall -Wextra -Werror -DHAVE_DEFAULT=$have_default "${extra[@]}" "$tmp/tiny.c" \
  -o "$tmp/tiny" $flags -Wl,-rpath,"$libdir"
[ "$("$tmp/tiny")" = "tiny client ok" ] || fail "the tiny client did not run"

# The installed tool finds the installed library by its run path.
"$prefix/bin/qzsettctl" --help >/dev/null || fail "installed qzsettctl does not start"
used="$(ldd "$prefix/bin/qzsettctl" | sed -n 's/.*libqzsett\.so[^ ]* => \([^ ]*\) .*/\1/p')"
[ -n "$used" ] && [ "$(realpath "$used")" = "$(realpath "$libdir/$soname")" ] ||
  fail "qzsettctl uses '$used', not the installed library"
echo "install check: ok ($prefix)"
