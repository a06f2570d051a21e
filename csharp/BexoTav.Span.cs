// BexoTav's Span<byte> overloads, for .NET 8 and later: the NuGet package's
// lib/net8.0 compiles this file beside BexoTav.cs, which stays C# 5 for
// .NET Framework's and Mono's compilers.
//
// They behave as the array overloads do, over the span's bytes in place (no
// copy): a slice of an array, stackalloc'd memory, a pinned native buffer.
// A Memory<byte> is read into or written from through its Span
// (memory.Span): an overload taking Memory<byte> beside these would make a
// call with a plain array ambiguous, and the calls are synchronous anyway.

using System;
using System.Runtime.InteropServices;
using System.Threading;

namespace BexoTav
{
    public sealed partial class Reader
    {
        /// <summary>
        /// Read2 into buffer: delivers exactly buffer.Length bytes, data or
        /// silence, or nothing at a time-out, as
        /// <see cref="Read2(byte[], int, int, TimeSpan)"/> does.
        /// </summary>
        /// <exception cref="BexoTavException">The library refused the call (e.g. a buffer longer than Ring.Capacity, or empty).</exception>
        public unsafe ReadResult Read2(Span<byte> buffer, TimeSpan timeout)
        {
            int timeoutMs = Milliseconds(timeout);
            CheckOpen();
            fixed (byte* data = &SpanBytes.First(buffer))
                return Read2At((IntPtr)data, buffer.Length, timeoutMs);
        }

        /// <summary>
        /// Read into buffer: copies up to buffer.Length of the oldest unread
        /// bytes; never waits. Returns the count copied, possibly 0.
        /// </summary>
        /// <exception cref="BexoTavException">The library refused the call (e.g. an empty buffer).</exception>
        public unsafe int Read(Span<byte> buffer)
        {
            CheckOpen();
            fixed (byte* data = &SpanBytes.First(buffer))
                return ReadAt((IntPtr)data, buffer.Length);
        }

        ReadResult Read2At(IntPtr data, int count, int timeoutMs)
        {
            gate.Enter();
            bool added = false;
            try
            {
                logger.DangerousAddRef(ref added);  // the library may call it until Read2 returns
                NativeMethods.TavReadInfo info = new NativeMethods.TavReadInfo();
                info.structSize = InfoSize;
                Heard.Clear();
                int delivered = NativeMethods.TavRead2Ex(data, count, timeoutMs, ref info, logger.DangerousGetHandle());
                if (info.outcome == NativeMethods.ReadRefused)
                    throw Heard.Refusal("Read2");
                return new ReadResult((Outcome)info.outcome, delivered, info.streamOffset, info.skipped);
            }
            finally
            {
                if (added)
                    logger.DangerousRelease();
                gate.Leave();
            }
        }

        int ReadAt(IntPtr data, int count)
        {
            gate.Enter();
            bool added = false;
            try
            {
                logger.DangerousAddRef(ref added);
                Heard.Clear();
                int copied = NativeMethods.Read(data, count, logger.DangerousGetHandle());
                // 0 is also "not enough data" (Info); only a refusal logs an Error.
                if (copied == 0 && Heard.HeardError)
                    throw Heard.Refusal("Read");
                return copied;
            }
            finally
            {
                if (added)
                    logger.DangerousRelease();
                gate.Leave();
            }
        }
    }

    public sealed partial class Writer
    {
        /// <summary>
        /// Stores data, overwriting the oldest once the ring is full; never
        /// waits. Returns the count stored: data.Length, or Ring.Capacity when
        /// data is longer (the rest is dropped).
        /// </summary>
        /// <exception cref="BexoTavException">The library refused the call (e.g. empty data).</exception>
        public unsafe int Write(ReadOnlySpan<byte> data)
        {
            if (Volatile.Read(ref disposed) != 0)
                throw new ObjectDisposedException("Writer");
            fixed (byte* bytes = &SpanBytes.First(data))
                return WriteAt((IntPtr)bytes, data.Length);
        }

        int WriteAt(IntPtr data, int count)
        {
            gate.Enter();
            try
            {
                Heard.Clear();
                int stored = NativeMethods.Write(data, count);
                if (stored == 0)
                    throw Heard.Refusal("Write");
                return stored;
            }
            finally
            {
                gate.Leave();
            }
        }
    }

    static class SpanBytes
    {
        // An empty span may have no address; the library takes a null pointer
        // for a missing buffer, not for an empty one, so an empty span points
        // here and is refused for its count, as an empty array range is.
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
