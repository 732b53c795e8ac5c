#!/usr/bin/env bash
# Compiler launcher of the header check: check-header.sh <tiers.txt> <compile command...>
# Asks the preprocessor which headers the checked header brings in, and compiles it after the first
# tier (a precompiled Qt header, with all it includes) among them, so that Qt is not parsed anew for
# every header; a header that brings in none is compiled as it is. Only the syntax is checked: the
# object file is left empty, as nothing links it.
set -euo pipefail
tiers=$1
shift
command=("$@")

scan=()
compile=()
output=
for ((i = 0; i < ${#command[@]}; i++)); do
    argument=${command[i]}
    case "$argument" in
    -o)
        output=${command[i + 1]}
        i=$((i + 1))
        continue
        ;;
    -MF | -MT | -MQ)
        compile+=("$argument" "${command[i + 1]}")
        i=$((i + 1))
        continue
        ;;
    -MD | -MMD)
        compile+=("$argument")
        continue
        ;;
    -c)
        compile+=(-fsyntax-only)
        continue
        ;;
    esac
    scan+=("$argument")
    compile+=("$argument")
done

# One header a line; a header that does not preprocess is left to the compile to report.
brought=$("${scan[@]}" -M 2>/dev/null | tr -s ' \\' '\n\n') || brought=

tier=()
while read -r pch header; do
    if [ -n "$header" ] && grep -q -- "/$header\$" <<<"$brought"; then
        # Reported, not fatal: an unusable tier only costs time.
        tier=(-include "$pch" -Winvalid-pch -Wno-error=invalid-pch)
        break
    fi
done <"$tiers"

"${compile[0]}" "${tier[@]}" "${compile[@]:1}"
: >"$output"
