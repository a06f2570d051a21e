#!/usr/bin/env bash
# Fails unless the shared library exports exactly the plain functions, the
# event API and the members of TavRingBuffer: hidden visibility must keep
# everything else (the platform layer, the trace line) inside.
set -euo pipefail
library=$1
# AddressSanitizer adds an __odr_asan.* indicator beside each exported global.
symbols=$(nm -D --defined-only "$library" | awk '{print $3}' | grep -v '^__odr_asan\.' | c++filt)
status=0
for name in Initialize Initialize2 Uninitialize Write Read Read2 \
    TavEventCreate TavEventSet TavEventWait TavEventDestroy; do
    if ! grep -qx "$name" <<<"$symbols"; then
        echo "missing plain export: $name"
        status=1
    fi
done
for member in 'TavRingBuffer::Instance()' 'TavRingBuffer::TavRingBuffer()' \
    'TavRingBuffer::~TavRingBuffer()' 'TavRingBuffer::LogInfo(' 'TavRingBuffer::LogError(' \
    'TavRingBuffer::_className' 'TavRingBuffer::_moduleName' 'TavRingBuffer::Read2('; do
    if ! grep -qF "Velmor::Capture::Internal::$member" <<<"$symbols"; then
        echo "missing class member: $member"
        status=1
    fi
done
unexpected=$(grep -vxE 'Initialize|Initialize2|Uninitialize|Write|Read|Read2|TavEvent(Create|Set|Wait|Destroy)' <<<"$symbols" |
    grep -vE '^((typeinfo|typeinfo name|vtable) for )?Velmor::Capture::Internal::TavRingBuffer(::|$)' || true)
if [ -n "$unexpected" ]; then
    echo "unexpected exports:"
    echo "$unexpected"
    status=1
fi
exit $status
