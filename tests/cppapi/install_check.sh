#!/usr/bin/env bash
# Installs the build into a throwaway prefix, checks the C++ interface's part
# of it, builds examples/cpp against it with CMake (find_package) and with
# pkg-config, and runs the example against the installed qzsettd.
#   install_check.sh CMAKE BUILD_DIR CXX_COMPILER SANITIZERS EXAMPLE_DIR
set -euo pipefail
cmake_bin="$1"; build="$2"; cxx="$3"; sanitize="$4"; example="$5"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/qzsettcpp-install.XXXXXX")"
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "C++ install check: $*" >&2; exit 1; }

prefix="$tmp/prefix"
"$cmake_bin" --install "$build" --prefix "$prefix" >/dev/null

pcfile="$(find "$prefix" -name qzsettcpp.pc -path '*/pkgconfig/*' | head -n1)"
[ -n "$pcfile" ] || fail "no qzsettcpp.pc installed"
libdir="$(dirname "$(dirname "$pcfile")")"
[ -f "$prefix/include/qzsett/qzsett.hpp" ] || fail "headers missing"
[ -f "$libdir/cmake/qzsettcpp/qzsettcppConfig.cmake" ] || fail "CMake package missing"
soname="$(readelf -d "$libdir/libqzsettcpp.so" | sed -n 's/.*Library soname: \[\(.*\)\].*/\1/p')"
major="$(sed -n 's/^VERSION = "\([0-9]*\)\..*"$/\1/p' "$(dirname "$0")/../../python/qzsett/wire.py")"
[ -n "$major" ] && [ "$soname" = "libqzsettcpp.so.$major" ] || fail "soname is '$soname', not of version $major"
[ -L "$libdir/libqzsettcpp.so" ] && [ -e "$libdir/$soname" ] || fail "library links missing"
# The public headers stand alone: they include only each other and the standard library.
if grep -h '^#include' "$prefix/include/qzsett/"* | grep -v -e '"qzsett/' -e '<[a-z_]*>' >"$tmp/leaks"; then
  fail "installed headers include what is not installed: $(tr '\n' ' ' <"$tmp/leaks")"
fi

flags=(-Wall -Wextra -Werror)
[ -n "$sanitize" ] && flags+=(-fsanitize="$sanitize")
"$cmake_bin" -S "$example" -B "$tmp/example" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="${flags[*]}" >/dev/null || fail "the example does not configure"
"$cmake_bin" --build "$tmp/example" >/dev/null || fail "the example does not build with CMake"
report="$tmp/example/farm_report"

export PKG_CONFIG_PATH="$(dirname "$pcfile")"
# shellcheck disable=SC2046
"$cxx" -std=c++17 "${flags[@]}" "$example/farm_report.cpp" -o "$tmp/farm_report_pc" \
  $(pkg-config --cflags --libs qzsettcpp) -Wl,-rpath,"$libdir" || fail "the example does not build with pkg-config"
set +e
env -u QZSETT_PASSWORD "$tmp/farm_report_pc" --user admin >/dev/null 2>&1
rc=$?
set -e
[ "$rc" = 2 ] || fail "without a password the example gave $rc, not 2"

[ -x "$prefix/bin/qzsettd" ] || { echo "C++ install check: ok, built only (no qzsettd)"; exit 0; }
# A throwaway service in this check's folder; it writes the registry file and
# prints the server, account and password as one JSON line.
TMPDIR="$tmp" "$prefix/bin/qzsettd" --ephemeral --iterations 1000 --in-memory \
  >"$tmp/qzsettd.out" 2>"$tmp/qzsettd.err" &
service_pid=$!
for _ in $(seq 1 300); do
  grep -q '"pid":' "$tmp/qzsettd.out" && break
  kill -0 "$service_pid" 2>/dev/null || fail "qzsettd ended: $(cat "$tmp/qzsettd.err")"
  sleep 0.1
done
ready() { python3 -c 'import json, sys; print(json.loads(open(sys.argv[1]).readline())[sys.argv[2]])' "$tmp/qzsettd.out" "$1"; }
server="$(ready server)" && password="$(ready password)" && registry="$(ready registry)" ||
  fail "unexpected qzsettd line: $(cat "$tmp/qzsettd.out")"

set +e
QZ_REGISTRY_FILE="$registry" QZSETT_USER=admin QZSETT_PASSWORD="$password" \
  "$report" --server "$server" --page 5 >"$tmp/report.out" 2>"$tmp/report.err"
rc=$?
set -e
[ "$rc" = 0 ] || fail "the example gave $rc: $(cat "$tmp/report.out" "$tmp/report.err")"
for line in "logged on to $server as admin" "server version: " "change log" "administrator sessions" \
            "published objects under the root: 0"; do
  grep -q "$line" "$tmp/report.out" || fail "no '$line' in: $(cat "$tmp/report.out")"
done
echo "C++ install check: ok ($prefix)"
