#!/usr/bin/env bash
# Fails unless the shared library exports exactly what
# cmake/BexoTavRingBuffer.exports lists for Linux: hidden visibility must keep
# everything else (the platform layer, the trace line, the log helpers) inside.
#   check-linux-exports.sh <libBexoTavRingBuffer.so>
set -euo pipefail
export LC_ALL=C  # one sort order for sort and comm
library=$1
list=$(dirname "$0")/../cmake/BexoTavRingBuffer.exports

expected=$(awk '!/^[ \t]*(#|$)/ && ($2 == "all" || $2 == "linux") { print $3 }' "$list" | sort)
[ -n "$expected" ] || { echo "no exports read from $list"; exit 1; }
# AddressSanitizer adds an __odr_asan.* indicator beside each exported global.
actual=$(nm -D --defined-only "$library" | awk '{ print $3 }' | grep -v '^__odr_asan\.' | sort)

missing=$(comm -23 <(echo "$expected") <(echo "$actual"))
unexpected=$(comm -13 <(echo "$expected") <(echo "$actual"))
status=0
if [ -n "$missing" ]; then
    echo "missing exports:"
    c++filt <<<"$missing"
    status=1
fi
if [ -n "$unexpected" ]; then
    echo "unexpected exports:"
    c++filt <<<"$unexpected"
    status=1
fi
[ $status -ne 0 ] || echo "$(wc -l <<<"$actual") exports: as listed"
exit $status
