// BexoTav's Span<byte> overloads, for .NET 8 and later: the NuGet package's
// lib/net8.0 compiles this file beside BexoTav.cs, which stays C# 5 for
// .NET Framework's and Mono's compilers.
//
// They share the array overloads' cores (Read2At, ReadAt, WriteAt), so they
// behave as those do, refusals, disposal and the runtime's shutdown
// included, over the span's bytes in place (no copy): a slice of an array,
// stackalloc'd memory, a pinned native buffer.
// A Memory<byte> is read into or written from through its Span
// (memory.Span): an overload taking Memory<byte> beside these would make a
// call with a plain array ambiguous, and the calls are synchronous anyway.

using System;
using System.Runtime.InteropServices;

namespace BexoTav
{
    public sealed partial class Reader
    {
        /// <summary>
        /// Read2 into buffer: delivers exactly buffer.Length bytes, data or
        /// silence, or nothing at a time-out, as
        /// <see cref="Read2(byte[], int, int, TimeSpan)"/> does.
        /// </summary>
        /// <exception cref="BexoTavException">The library refused the call (e.g. a buffer longer than
        /// Ring.Capacity, or empty), or the Reader role was stopped underneath this object.</exception>
        /// <exception cref="ObjectDisposedException">The host disposed this Reader.</exception>
        public unsafe ReadResult Read2(Span<byte> buffer, TimeSpan timeout)
        {
            int timeoutMs = Milliseconds(timeout);
            fixed (byte* data = &SpanBytes.First(buffer))
                return Read2At((IntPtr)data, buffer.Length, timeoutMs);
        }

        /// <summary>
        /// Read into buffer: copies up to buffer.Length of the oldest unread
        /// bytes; never waits. Returns the count copied, possibly 0.
        /// </summary>
        /// <exception cref="BexoTavException">The library refused the call (e.g. an empty buffer, or the
        /// Reader role stopped underneath this object).</exception>
        /// <exception cref="ObjectDisposedException">The host disposed this Reader.</exception>
        public unsafe int Read(Span<byte> buffer)
        {
            fixed (byte* data = &SpanBytes.First(buffer))
                return ReadAt((IntPtr)data, buffer.Length);
        }
    }

    public sealed partial class Writer
    {
        /// <summary>
        /// Stores data, overwriting the oldest once the ring is full; never
        /// waits. Returns the count stored: data.Length, or Ring.Capacity when
        /// data is longer (the rest is dropped).
        /// </summary>
        /// <exception cref="BexoTavException">The library refused the call (e.g. the Writer role stopped
        /// underneath this object). Empty data stores nothing and returns 0.</exception>
        /// <exception cref="ObjectDisposedException">The host disposed this Writer.</exception>
        public unsafe int Write(ReadOnlySpan<byte> data)
        {
            fixed (byte* bytes = &SpanBytes.First(data))
                return WriteAt((IntPtr)bytes, data.Length);
        }
    }

    static class SpanBytes
    {
        // An empty span may have no address; the library takes a null pointer
        // for a missing buffer, not for an empty one, so an empty span points
        // here and is taken for its count, as an empty array range is.
        static readonly byte[] Empty = new byte[1];

        internal static ref byte First(Span<byte> span)
        {
            return ref span.IsEmpty ? ref Empty[0] : ref MemoryMarshal.GetReference(span);
        }

        internal static ref readonly byte First(ReadOnlySpan<byte> span)
        {
            return ref span.IsEmpty ? ref Empty[0] : ref MemoryMarshal.GetReference(span);
        }
    }
}
