#!/usr/bin/env bash
# Installs the library into a scratch prefix, builds a game against it alone and runs it.
set -euo pipefail
build_dir="$1" game_source="$2" compiler="$3"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
"$compiler" -std=c++20 -Wall -Werror "$game_source" -I"$prefix/include" -L"$prefix/lib" -lcorvanta-core \
    -Wl,-rpath,"$prefix/lib" -o "$prefix/game"
(cd "$prefix" && ./game)

# Only the public interface leaves the library.
leaked="$(nm -DC --defined-only "$prefix/lib/libcorvanta-core.so" | awk '{ $1=""; $2=""; print }' | grep -v '^  corvanta::' | grep -v 'for corvanta::' || true)"
if [ -n "$leaked" ]; then
    echo "symbols outside namespace corvanta are exported:"; echo "$leaked" | head -20
    exit 1
fi
echo "installed library: game built and ran; exports limited to namespace corvanta"
