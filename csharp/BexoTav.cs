// BexoTav: BexoTavRingBuffer for .NET hosts, without writing P/Invoke.
//
// One source file: add it to a project, or reference BexoTav.dll, which
// scripts/package builds from it. It needs only what .NET Framework 4.5 and
// later, Mono and .NET 6 and later all have, and compiles as C# 5, so that
// the compiler of .NET Framework itself (csc.exe v4.0.30319) takes it too.
//
// On Windows the library is a 32-bit DLL: the host must run as a 32-bit
// process (PlatformTarget x86), with BexoTavRingBuffer.dll beside its .exe.
// Under Mono on Linux, BexoTav.dll.config (beside BexoTav.dll) maps the
// library's name to libBexoTavRingBuffer.so.1, which Mono then looks for
// beside BexoTav.dll before the system's folders.
//
// The classes keep the library's contract (include/TavRingBuffer.h): one
// stream per process, one Writer thread, one Reader thread. What they add:
// - the Reader's logger is owned here, from its start to its stop, so the
//   garbage collector can never free what the library calls;
// - no exception of the host's logger reaches native code;
// - the library's strings arrive whole on both platforms (wchar_t is UTF-16
//   on Windows, UTF-32 on Linux);
// - bad arguments raise ArgumentException before any native call, and a
//   refusal by the library raises BexoTavException with its message.

// The one report of a throwing logger goes through Trace whether or not the
// host's build defines TRACE.
#define TRACE

using System;
using System.Diagnostics;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;

namespace BexoTav
{
    /// <summary>
    /// The library's plain exports, structs and log callback, declared as
    /// include/TavRingBuffer.h declares them (__cdecl; one-byte bool; wchar_t
    /// strings as pointers, since their width differs: read them with
    /// <see cref="ReadWideString"/>). For hosts that want the raw calls; the
    /// contract of each is the header's.
    /// </summary>
    public static class NativeMethods
    {
        /// <summary>BexoTavRingBuffer.dll on Windows; mapped by BexoTav.dll.config under Mono.</summary>
        public const string LibraryName = "BexoTavRingBuffer";

        /// <summary>BEXO_TAV_RING_BUFFER_CAPACITY.</summary>
        public const int RingBufferCapacity = 5760000;

        /// <summary>BEXO_TAV_LOG_ERROR and BEXO_TAV_LOG_INFO.</summary>
        public const int LogError = 0, LogInfo = 2;

        /// <summary>TAV_STATUS_* (TavStatus.flags).</summary>
        public const uint StatusReaderStarted = 0x1, StatusWriterStarted = 0x2, StatusStorage = 0x4,
                          StatusNotifyEvent = 0x8, StatusRead2Waiting = 0x10;

        /// <summary>TAV_READ_* (TavReadInfo.outcome).</summary>
        public const int ReadData = 0, ReadSilenceNoWriter = 1, ReadSilenceStopped = 2,
                         ReadSilenceNotStarted = 3, ReadTimedOut = 4, ReadRefused = 5, ReadWaitFailed = 6;

        /// <summary>TavLogFunction. The strings live only until it returns.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate int TavLogFunction(IntPtr context, int level, IntPtr moduleName, IntPtr message,
                                           IntPtr className, IntPtr functionName, int line);

        /// <summary>TavStatus. Set structSize to Marshal.SizeOf(typeof(TavStatus)).</summary>
        [StructLayout(LayoutKind.Sequential)]
        public struct TavStatus
        {
            public uint structSize;
            public uint flags;
            public int capacity;
            public int buffered;
            public long streamWritten;
            public long streamRead;
            public long pendingSkip;
            public long totalWritten;
            public long totalRead;
            public long totalSkipped;
            public long totalDiscarded;
            public long totalTruncated;
            public long totalSilence;
        }

        /// <summary>TavReadInfo. Set structSize to Marshal.SizeOf(typeof(TavReadInfo)).</summary>
        [StructLayout(LayoutKind.Sequential)]
        public struct TavReadInfo
        {
            public uint structSize;
            public int outcome;
            public int dataBytes;
            public int silenceBytes;
            public long skipped;
            public long streamOffset;
        }

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool Initialize([MarshalAs(UnmanagedType.I1)] bool isReader, IntPtr logger);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool Initialize2(IntPtr notifyEvent, [MarshalAs(UnmanagedType.I1)] bool isReader,
                                              IntPtr logger);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Uninitialize([MarshalAs(UnmanagedType.I1)] bool isReader);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Write(IntPtr data, int bytes);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Read(IntPtr data, int bytes, IntPtr logger);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Read2(IntPtr data, int bytes, IntPtr logger);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TavGetStatus(ref TavStatus status);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TavRead2Ex(IntPtr data, int bytes, int timeoutMs, ref TavReadInfo info,
                                            IntPtr logger);

        /// <summary>The delegate must stay reachable for as long as the logger exists.</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr TavCreateLogger(TavLogFunction log, IntPtr context);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern void TavDestroyLogger(IntPtr logger);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern uint TavGetVersion();

        /// <summary>Linux only: the notify event for Initialize2.</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr TavEventCreate([MarshalAs(UnmanagedType.I1)] bool manualReset);

        /// <summary>Linux only.</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern void TavEventSet(IntPtr eventHandle);

        /// <summary>Linux only: 1 signalled, 0 time-out, -1 a null event.</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TavEventWait(IntPtr eventHandle, int timeoutMs);

        /// <summary>Linux only.</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern void TavEventDestroy(IntPtr eventHandle);

        /// <summary>
        /// A wchar_t string of the library as a string: UTF-16 on Windows,
        /// UTF-32 elsewhere. Null gives an empty string.
        /// </summary>
        public static string ReadWideString(IntPtr text)
        {
            if (text == IntPtr.Zero)
                return string.Empty;
            if (WideIsUtf16)
                return Marshal.PtrToStringUni(text);
            int units = 0;
            while (Marshal.ReadInt32(text, units * 4) != 0)
                units++;
            byte[] bytes = new byte[units * 4];
            Marshal.Copy(text, bytes, 0, bytes.Length);
            return Utf32.GetString(bytes);
        }

        internal static readonly bool IsWindows = Environment.OSVersion.Platform == PlatformID.Win32NT ||
                                                  Environment.OSVersion.Platform == PlatformID.Win32Windows;
        static readonly bool WideIsUtf16 = IsWindows;
        static readonly Encoding Utf32 = new UTF32Encoding(!BitConverter.IsLittleEndian, false, false);
    }

    /// <summary>The level of a message; no other value is ever passed.</summary>
    public enum LogLevel
    {
        Error = NativeMethods.LogError,
        Info = NativeMethods.LogInfo,
    }

    /// <summary>
    /// A logger. It is called on the thread that made the call, from both the
    /// Reader's and the Writer's threads (the Writer's messages go to the
    /// Reader's logger), often with the library's lock held: lock what it
    /// shares, and never wait in it for the other thread's call into the
    /// library. An exception it throws is caught (and reported once through
    /// System.Diagnostics.Trace); the stream goes on.
    /// </summary>
    public delegate void LogCallback(LogLevel level, string module, string message, string className,
                                     string function, int line);

    /// <summary>What a Read2 delivered (TAV_READ_* of the header).</summary>
    public enum Outcome
    {
        /// <summary>Count bytes of data.</summary>
        Data = NativeMethods.ReadData,
        /// <summary>Too little buffered and no Writer: paced silence (zero bytes).</summary>
        SilenceNoWriter = NativeMethods.ReadSilenceNoWriter,
        /// <summary>A stop of either role ended the wait: silence.</summary>
        SilenceStopped = NativeMethods.ReadSilenceStopped,
        /// <summary>The Reader is not started or there is no storage: silence.</summary>
        SilenceNotStarted = NativeMethods.ReadSilenceNotStarted,
        /// <summary>The time-out passed first: nothing delivered, the buffer untouched.</summary>
        TimedOut = NativeMethods.ReadTimedOut,
        /// <summary>Refused; Reader.Read2 raises BexoTavException instead of returning it.</summary>
        Refused = NativeMethods.ReadRefused,
        /// <summary>The wait failed: nothing delivered.</summary>
        WaitFailed = NativeMethods.ReadWaitFailed,
    }

    /// <summary>What one Reader.Read2 call delivered.</summary>
    public struct ReadResult
    {
        readonly Outcome outcome;
        readonly int count;
        readonly long streamOffset;
        readonly long skipped;

        public ReadResult(Outcome outcome, int count, long streamOffset, long skipped)
        {
            this.outcome = outcome;
            this.count = count;
            this.streamOffset = streamOffset;
            this.skipped = skipped;
        }

        public Outcome Outcome { get { return outcome; } }
        /// <summary>Bytes written into the buffer, data or silence; 0 when nothing was delivered.</summary>
        public int Count { get { return count; } }
        /// <summary>Stream offset of the first byte delivered; with no data, of the next byte to come.</summary>
        public long StreamOffset { get { return streamOffset; } }
        /// <summary>Bytes overwritten unread that this call passed over.</summary>
        public long Skipped { get { return skipped; } }

        public override string ToString()
        {
            return string.Format(CultureInfo.InvariantCulture, "{0}, {1} bytes at {2}, {3} skipped", outcome,
                                 count, streamOffset, skipped);
        }
    }

    /// <summary>TAV_STATUS_* of the header.</summary>
    [Flags]
    public enum StatusFlags
    {
        None = 0,
        ReaderStarted = (int)NativeMethods.StatusReaderStarted,
        WriterStarted = (int)NativeMethods.StatusWriterStarted,
        /// <summary>The storage exists (a first start allocated it).</summary>
        Storage = (int)NativeMethods.StatusStorage,
        /// <summary>The Reader gave a notify event that Write sets.</summary>
        NotifyEvent = (int)NativeMethods.StatusNotifyEvent,
        /// <summary>A Read2 waits for data.</summary>
        Read2Waiting = (int)NativeMethods.StatusRead2Waiting,
    }

    /// <summary>
    /// A snapshot of the process's ring (TavStatus). At every snapshot
    /// TotalWritten == TotalRead + TotalSkipped + TotalDiscarded + PendingSkip + Buffered.
    /// </summary>
    public sealed class RingStatus
    {
        readonly NativeMethods.TavStatus status;

        internal RingStatus(NativeMethods.TavStatus status) { this.status = status; }

        public StatusFlags Flags { get { return (StatusFlags)status.flags; } }
        /// <summary>0 before the storage exists, then the ring's capacity.</summary>
        public int Capacity { get { return status.capacity; } }
        /// <summary>Bytes the next read can take now.</summary>
        public int Buffered { get { return status.buffered; } }
        /// <summary>Bytes stored since the last Reader start: the stream offset of the next write.</summary>
        public long StreamWritten { get { return status.streamWritten; } }
        /// <summary>The stream offset of the next byte the Reader gets, after any pending skip.</summary>
        public long StreamRead { get { return status.streamRead; } }
        /// <summary>Bytes overwritten unread that the next read will skip.</summary>
        public long PendingSkip { get { return status.pendingSkip; } }
        /// <summary>Since the library was loaded: bytes that Write stored.</summary>
        public long TotalWritten { get { return status.totalWritten; } }
        /// <summary>Data bytes that Read and Read2 delivered.</summary>
        public long TotalRead { get { return status.totalRead; } }
        /// <summary>Bytes the Reader skipped because they were overwritten unread.</summary>
        public long TotalSkipped { get { return status.totalSkipped; } }
        /// <summary>Bytes dropped unread by a Reader start.</summary>
        public long TotalDiscarded { get { return status.totalDiscarded; } }
        /// <summary>Bytes beyond the capacity in one Write, never stored.</summary>
        public long TotalTruncated { get { return status.totalTruncated; } }
        /// <summary>Zero bytes that Read2 delivered in place of data.</summary>
        public long TotalSilence { get { return status.totalSilence; } }
    }

    /// <summary>A refusal by the library; Message is the library's own message.</summary>
    public class BexoTavException : Exception
    {
        public BexoTavException(string message) : base(message) {}
        public BexoTavException(string message, Exception inner) : base(message, inner) {}
    }

    /// <summary>The library that is loaded.</summary>
    public static class Library
    {
        /// <summary>The major version this wrapper was written for.</summary>
        public const int Major = 1;

        /// <summary>The loaded library's version, "X.Y.Z" (TavGetVersion).</summary>
        public static string Version
        {
            get { return Format(Load()); }
        }

        static string Format(uint version)
        {
            return string.Format(CultureInfo.InvariantCulture, "{0}.{1}.{2}", version >> 16, (version >> 8) & 0xff,
                                 version & 0xff);
        }

        static int loaded;

#if NET
        // .NET looks for the name without the major version, first where
        // the program's dependencies (the NuGet package) put it.
        const string NotFoundOnLinux =
            "libBexoTavRingBuffer.so was not found: reference the NuGet package BexoTav, which carries it for " +
            "linux-x64, or put libBexoTavRingBuffer.so beside the program or where the system finds libraries.";
#else
        const string NotFoundOnLinux =
            "libBexoTavRingBuffer.so.1 was not found: put it beside BexoTav.dll (under Mono with " +
            "BexoTav.dll.config beside it too) or install it where the system finds libraries.";
#endif

        // Loads the library on first use and says what to do when it cannot
        // be loaded, instead of the runtime's bare exception.
        internal static uint Load()
        {
            uint version;
            try
            {
                version = NativeMethods.TavGetVersion();
            }
            catch (DllNotFoundException e)
            {
                throw new DllNotFoundException(
                    !NativeMethods.IsWindows ? NotFoundOnLinux
                    : IntPtr.Size == 4 ? "BexoTavRingBuffer.dll was not found: put it beside the application's .exe."
                    : "BexoTavRingBuffer.dll could not be loaded into this 64-bit process: it is a 32-bit DLL. " +
                          "Build the host for x86 (<PlatformTarget>x86</PlatformTarget>, csc -platform:x86), with " +
                          "the DLL beside its .exe.",
                    e);
            }
            catch (BadImageFormatException e)
            {
                if (!NativeMethods.IsWindows || IntPtr.Size == 4)
                    throw;
                throw new BadImageFormatException(
                    "BexoTavRingBuffer.dll is a 32-bit DLL and this process is 64-bit: build the host for x86 " +
                        "(<PlatformTarget>x86</PlatformTarget>, csc -platform:x86).",
                    e);
            }
            if (Volatile.Read(ref loaded) == 0)
            {
                if (version >> 16 != Major)
                    throw new BexoTavException(string.Format(CultureInfo.InvariantCulture,
                                                             "BexoTavRingBuffer {0} is loaded; this wrapper needs {1}.x",
                                                             Format(version), Major));
                Volatile.Write(ref loaded, 1);
            }
            return version;
        }
    }

    /// <summary>The process's one ring.</summary>
    public static class Ring
    {
        /// <summary>The size of the storage: 180 s of audio at 32 bytes per millisecond.</summary>
        public const int Capacity = NativeMethods.RingBufferCapacity;

        static readonly uint StatusSize = (uint)Marshal.SizeOf(typeof(NativeMethods.TavStatus));

        /// <summary>A consistent snapshot (TavGetStatus), from any thread, at any time.</summary>
        public static RingStatus GetStatus()
        {
            Library.Load();
            NativeMethods.TavStatus status = new NativeMethods.TavStatus();
            status.structSize = StatusSize;
            if (NativeMethods.TavGetStatus(ref status) == 0)
                throw new BexoTavException("TavGetStatus refused a TavStatus of " + StatusSize + " bytes.");
            return new RingStatus(status);
        }
    }

    /// <summary>
    /// The Reader role. The constructor starts it (Initialize), Dispose stops it
    /// (Uninitialize), also from another thread, which ends a Read2 that waits.
    /// One Reader object at a time: a second is refused until the first is
    /// disposed (it would take over the role, and disposing the first would
    /// stop it). Read and Read2 must not overlap (one Reader thread).
    /// </summary>
    public sealed partial class Reader : IDisposable
    {
        static readonly uint InfoSize = (uint)Marshal.SizeOf(typeof(NativeMethods.TavReadInfo));

        readonly NativeLogger logger;
        readonly CallGate gate = new CallGate("Read and Read2");
        int disposed;

        /// <summary>
        /// Starts the Reader with logger (null for none) as the logger that hears
        /// every lifecycle and Write message and the Reader's own calls. The
        /// wrapper keeps it until Dispose. Starting discards what was buffered.
        /// </summary>
        public Reader(LogCallback logger)
        {
            Library.Load();
            Roles.Claim(ref Roles.Reader, this, "Reader");
            try
            {
                this.logger = new NativeLogger(logger);
                this.logger.Stored = true;
                Heard.Clear();
                if (!NativeMethods.Initialize(true, this.logger.DangerousGetHandle()))
                    throw Heard.Refusal("Initialize");
            }
            catch
            {
                // A start that failed has dropped the logger.
                if (this.logger != null)
                {
                    this.logger.Stored = false;
                    this.logger.Dispose();
                }
                Roles.Release(ref Roles.Reader, this);
                throw;
            }
        }

        /// <summary>
        /// Read2: delivers exactly count bytes into buffer at offset, data or
        /// silence, or nothing at a time-out. timeout: Timeout.InfiniteTimeSpan
        /// waits as Read2 does, TimeSpan.Zero never waits, a positive one
        /// bounds the whole call (rounded up to whole milliseconds).
        /// </summary>
        /// <exception cref="BexoTavException">The library refused the call (e.g. a count above Ring.Capacity, or 0).</exception>
        public ReadResult Read2(byte[] buffer, int offset, int count, TimeSpan timeout)
        {
            Buffers.Check(buffer, offset, count, "buffer");
            int timeoutMs = Milliseconds(timeout);
            CheckOpen();
            gate.Enter();
            bool added = false;
            GCHandle pin = new GCHandle();
            try
            {
                logger.DangerousAddRef(ref added);  // the library may call it until Read2 returns
                pin = GCHandle.Alloc(buffer, GCHandleType.Pinned);
                NativeMethods.TavReadInfo info = new NativeMethods.TavReadInfo();
                info.structSize = InfoSize;
                Heard.Clear();
                int delivered = NativeMethods.TavRead2Ex(Buffers.At(pin, offset), count, timeoutMs, ref info,
                                                         logger.DangerousGetHandle());
                if (info.outcome == NativeMethods.ReadRefused)
                    throw Heard.Refusal("Read2");
                return new ReadResult((Outcome)info.outcome, delivered, info.streamOffset, info.skipped);
            }
            finally
            {
                if (pin.IsAllocated)
                    pin.Free();
                if (added)
                    logger.DangerousRelease();
                gate.Leave();
            }
        }

        /// <summary>
        /// Read: copies up to count of the oldest unread bytes into buffer at
        /// offset; never waits. Returns the count copied, possibly 0.
        /// </summary>
        /// <exception cref="BexoTavException">The library refused the call (e.g. a count of 0).</exception>
        public int Read(byte[] buffer, int offset, int count)
        {
            Buffers.Check(buffer, offset, count, "buffer");
            CheckOpen();
            gate.Enter();
            bool added = false;
            GCHandle pin = new GCHandle();
            try
            {
                logger.DangerousAddRef(ref added);
                pin = GCHandle.Alloc(buffer, GCHandleType.Pinned);
                Heard.Clear();
                int copied = NativeMethods.Read(Buffers.At(pin, offset), count, logger.DangerousGetHandle());
                // 0 is also "not enough data" (Info); only a refusal logs an Error.
                if (copied == 0 && Heard.HeardError)
                    throw Heard.Refusal("Read");
                return copied;
            }
            finally
            {
                if (pin.IsAllocated)
                    pin.Free();
                if (added)
                    logger.DangerousRelease();
                gate.Leave();
            }
        }

        /// <summary>Stops the Reader (Uninitialize); a Read2 that waits returns. Repeats are ignored.</summary>
        public void Dispose()
        {
            if (Interlocked.Exchange(ref disposed, 1) != 0)
                return;
            NativeMethods.Uninitialize(true);
            // Once Uninitialize has returned the library no longer holds the
            // logger; a Read or Read2 still running holds it until it returns.
            logger.Stored = false;
            logger.Dispose();
            Roles.Release(ref Roles.Reader, this);
        }

        void CheckOpen()
        {
            if (Volatile.Read(ref disposed) != 0)
                throw new ObjectDisposedException("Reader");
        }

        static int Milliseconds(TimeSpan timeout)
        {
            if (timeout == Timeout.InfiniteTimeSpan)
                return -1;
            if (timeout < TimeSpan.Zero)
                throw new ArgumentOutOfRangeException("timeout", "timeout is negative and not Timeout.InfiniteTimeSpan");
            // Rounded up, so that a positive time-out never becomes 0, which never waits.
            long ms = timeout.Ticks / TimeSpan.TicksPerMillisecond +
                      (timeout.Ticks % TimeSpan.TicksPerMillisecond != 0 ? 1 : 0);
            if (ms > int.MaxValue)
                throw new ArgumentOutOfRangeException("timeout", "timeout is longer than int.MaxValue milliseconds");
            return (int)ms;
        }
    }

    /// <summary>
    /// The Writer role. The constructor starts it, Dispose stops it (a Read2
    /// that waits for data then returns). One Writer object at a time; Write
    /// must not overlap (one Writer thread). Its messages go to the Reader's logger.
    /// </summary>
    public sealed partial class Writer : IDisposable
    {
        readonly CallGate gate = new CallGate("Write");
        int disposed;

        public Writer()
        {
            Library.Load();
            Roles.Claim(ref Roles.Writer, this, "Writer");
            try
            {
                Heard.Clear();
                if (!NativeMethods.Initialize(false, IntPtr.Zero))
                    throw Heard.Refusal("Initialize");
            }
            catch
            {
                Roles.Release(ref Roles.Writer, this);
                throw;
            }
        }

        /// <summary>
        /// Stores count bytes of data from offset, overwriting the oldest once
        /// the ring is full; never waits. Returns the count stored: count, or
        /// Ring.Capacity when count is larger (the rest is dropped).
        /// </summary>
        /// <exception cref="BexoTavException">The library refused the call (e.g. a count of 0).</exception>
        public int Write(byte[] data, int offset, int count)
        {
            Buffers.Check(data, offset, count, "data");
            if (Volatile.Read(ref disposed) != 0)
                throw new ObjectDisposedException("Writer");
            gate.Enter();
            GCHandle pin = new GCHandle();
            try
            {
                pin = GCHandle.Alloc(data, GCHandleType.Pinned);
                Heard.Clear();
                int stored = NativeMethods.Write(Buffers.At(pin, offset), count);
                if (stored == 0)
                    throw Heard.Refusal("Write");
                return stored;
            }
            finally
            {
                if (pin.IsAllocated)
                    pin.Free();
                gate.Leave();
            }
        }

        /// <summary>Stops the Writer (Uninitialize). Repeats are ignored.</summary>
        public void Dispose()
        {
            if (Interlocked.Exchange(ref disposed, 1) != 0)
                return;
            NativeMethods.Uninitialize(false);
            Roles.Release(ref Roles.Writer, this);
        }
    }

    // The role objects alive in the process. The Reader's reference also keeps
    // its logger reachable for as long as the library may call it, whatever
    // the host keeps. No lock is held across a native call, so a logger may
    // start or stop a role from inside a message.
    static class Roles
    {
        internal static object Reader, Writer;

        internal static void Claim(ref object slot, object role, string name)
        {
            if (Interlocked.CompareExchange(ref slot, role, null) != null)
                throw new InvalidOperationException(
                    "A " + name + " is already started: dispose it before starting another " +
                    "(the process has one " + name + "; a second would take the role over, and disposing the " +
                    "first would stop it).");
        }

        internal static void Release(ref object slot, object role)
        {
            Interlocked.CompareExchange(ref slot, null, role);
        }
    }

    // Refuses a second thread inside the role's calls: the library would
    // interleave their bytes.
    sealed class CallGate
    {
        readonly string calls;
        int busy;

        internal CallGate(string calls) { this.calls = calls; }

        internal void Enter()
        {
            if (Interlocked.CompareExchange(ref busy, 1, 0) != 0)
                throw new InvalidOperationException(calls + " must not run on two threads at once.");
        }

        internal void Leave() { Volatile.Write(ref busy, 0); }
    }

    static class Buffers
    {
        internal static void Check(byte[] buffer, int offset, int count, string name)
        {
            if (buffer == null)
                throw new ArgumentNullException(name);
            if (offset < 0)
                throw new ArgumentOutOfRangeException("offset", "offset is negative");
            if (count < 0)
                throw new ArgumentOutOfRangeException("count", "count is negative");
            if (count > buffer.Length - offset)
                throw new ArgumentOutOfRangeException("count", "offset and count lie outside " + name);
        }

        internal static IntPtr At(GCHandle pinned, int offset)
        {
            return new IntPtr(pinned.AddrOfPinnedObject().ToInt64() + offset);
        }
    }

    // What the library logged on this thread during the current call, so that
    // a refusal can carry the library's own message. Every logger the wrapper
    // makes records here, the host's callback or none.
    static class Heard
    {
        [ThreadStatic] static string message;
        [ThreadStatic] static bool error;

        internal static bool HeardError { get { return error; } }

        internal static void Clear()
        {
            message = null;
            error = false;
        }

        // Keeps the latest Error, else the latest message.
        internal static void Record(int level, string text)
        {
            if (level == NativeMethods.LogError || !error)
            {
                message = text;
                error = level == NativeMethods.LogError;
            }
        }

        internal static BexoTavException Refusal(string call)
        {
            string text = message;
            Clear();
            return new BexoTavException(text ?? call + " was refused; no logger heard the library's message " +
                                                    "(Write's go to the Reader's logger).");
        }
    }

    // A native logger (TavCreateLogger) over a host's callback, freed by the
    // last of Dispose and the last call that holds it (DangerousAddRef), or
    // by its finalizer. All loggers share one trampoline, which lives as
    // long as the program; its context finds the callback.
    sealed class NativeLogger : SafeHandle
    {
        static readonly NativeMethods.TavLogFunction Trampoline = Dispatch;

        sealed class Target
        {
            internal readonly LogCallback Callback;
            internal int Reported;
            internal Target(LogCallback callback) { Callback = callback; }
        }

        GCHandle target;

        // The library holds it as the Reader's stored logger. Only a
        // finalizer at shutdown (.NET Framework finalizes reachable objects
        // then) can release it meanwhile, while other threads may still
        // write: it is left to the process's end instead.
        internal volatile bool Stored;

        internal NativeLogger(LogCallback callback) : base(IntPtr.Zero, true)
        {
            target = GCHandle.Alloc(new Target(callback));
            IntPtr logger = NativeMethods.TavCreateLogger(Trampoline, GCHandle.ToIntPtr(target));
            if (logger == IntPtr.Zero)
            {
                target.Free();
                throw new OutOfMemoryException("TavCreateLogger failed");
            }
            SetHandle(logger);
        }

        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

        protected override bool ReleaseHandle()
        {
            if (Stored)
                return true;
            NativeMethods.TavDestroyLogger(handle);
            target.Free();
            return true;
        }

        // Called by the library, possibly with its lock held: nothing may
        // escape into native code.
        static int Dispatch(IntPtr context, int level, IntPtr module, IntPtr message, IntPtr className,
                            IntPtr function, int line)
        {
            Target target = null;
            try
            {
                target = (Target)GCHandle.FromIntPtr(context).Target;
                string text = NativeMethods.ReadWideString(message);
                Heard.Record(level, text);
                if (target.Callback != null)
                    target.Callback((LogLevel)level, NativeMethods.ReadWideString(module), text,
                                    NativeMethods.ReadWideString(className), NativeMethods.ReadWideString(function),
                                    line);
            }
            catch (Exception e)
            {
                Report(target, e);
            }
            return 0;
        }

        static void Report(Target target, Exception e)
        {
            try
            {
                if (target != null && Interlocked.Exchange(ref target.Reported, 1) == 0)
                    Trace.TraceError("BexoTav: the logger threw {0}; it was caught, the stream goes on, and later " +
                                         "exceptions of this logger are not reported.",
                                     e);
            }
            catch (Exception)
            {
                // A trace listener that throws must not reach native code either.
            }
        }
    }
}
