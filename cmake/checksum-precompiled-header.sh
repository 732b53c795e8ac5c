#!/usr/bin/env bash
# Compiler launcher of the precompiled headers' targets: runs the compile, then writes the checksum
# of the precompiled header it made to <header>.gch.sum, which ccache hashes in place of the header.
set -uo pipefail
output=
previous=
for argument in "$@"; do
    if [ "$previous" = "-o" ]; then output=$argument; fi
    previous=$argument
done
if [[ "$output" != *.gch ]]; then exec "$@"; fi
# Never a checksum of an older header.
rm -f "$output.sum"
"$@" || exit
md5sum "$output" | cut -d ' ' -f 1 >"$output.sum.tmp" && mv -f "$output.sum.tmp" "$output.sum"
