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
//   refusal by the library raises BexoTavException with its message;
// - a second Reader or Writer is refused while one is started in the
//   process, whichever AppDomain started it;
// - the process's exit, and the unloading of an AppDomain, stop the roles
//   started there, so that neither waits for ever for a thread in Read2 and
//   the library never calls into an unloaded domain.

// The one report of a throwing logger goes through Trace whether or not the
// host's build defines TRACE.
#define TRACE

using System;
using System.Diagnostics;
using System.Globalization;
using System.IO;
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

        /// <summary>BEXO_TAV_LOG_ERROR: a failure or a refusal.</summary>
        public const int LogError = 0;
        /// <summary>BEXO_TAV_LOG_INFO: everything else.</summary>
        public const int LogInfo = 2;

        /// <summary>TAV_STATUS_READER_STARTED (TavStatus.flags).</summary>
        public const uint StatusReaderStarted = 0x1;
        /// <summary>TAV_STATUS_WRITER_STARTED.</summary>
        public const uint StatusWriterStarted = 0x2;
        /// <summary>TAV_STATUS_STORAGE: the storage exists.</summary>
        public const uint StatusStorage = 0x4;
        /// <summary>TAV_STATUS_NOTIFY_EVENT: the Reader gave a notify event that Write sets.</summary>
        public const uint StatusNotifyEvent = 0x8;
        /// <summary>TAV_STATUS_READ2_WAITING: a Read2 waits for data.</summary>
        public const uint StatusRead2Waiting = 0x10;

        /// <summary>TAV_READ_DATA (TavReadInfo.outcome): the count delivered as data.</summary>
        public const int ReadData = 0;
        /// <summary>TAV_READ_SILENCE_NO_WRITER: too little buffered and no Writer: paced silence.</summary>
        public const int ReadSilenceNoWriter = 1;
        /// <summary>TAV_READ_SILENCE_STOPPED: a stop of either role ended the wait: silence.</summary>
        public const int ReadSilenceStopped = 2;
        /// <summary>TAV_READ_SILENCE_NOT_STARTED: the Reader is not started or there is no storage: silence.</summary>
        public const int ReadSilenceNotStarted = 3;
        /// <summary>TAV_READ_TIMED_OUT: nothing delivered.</summary>
        public const int ReadTimedOut = 4;
        /// <summary>TAV_READ_REFUSED: nothing delivered.</summary>
        public const int ReadRefused = 5;
        /// <summary>TAV_READ_WAIT_FAILED: nothing delivered.</summary>
        public const int ReadWaitFailed = 6;

        /// <summary>TavLogFunction. The strings live only until it returns.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate int TavLogFunction(IntPtr context, int level, IntPtr moduleName, IntPtr message,
                                           IntPtr className, IntPtr functionName, int line);

        /// <summary>TavStatus. Set structSize to Marshal.SizeOf(typeof(TavStatus)).</summary>
        [StructLayout(LayoutKind.Sequential)]
        public struct TavStatus
        {
            /// <summary>The caller sets the struct's size; the library sets the bytes it filled.</summary>
            public uint structSize;
            /// <summary>TAV_STATUS_* (StatusReaderStarted...).</summary>
            public uint flags;
            /// <summary>0 before the storage exists, then RingBufferCapacity.</summary>
            public int capacity;
            /// <summary>Bytes the next read can take now.</summary>
            public int buffered;
            /// <summary>Bytes stored since the last Reader start: the stream offset of the next write.</summary>
            public long streamWritten;
            /// <summary>The stream offset of the next byte the Reader gets, after any pending skip.</summary>
            public long streamRead;
            /// <summary>Bytes overwritten unread that the next read will skip.</summary>
            public long pendingSkip;
            /// <summary>Since the library was loaded: bytes that Write stored.</summary>
            public long totalWritten;
            /// <summary>Data bytes that Read and Read2 delivered.</summary>
            public long totalRead;
            /// <summary>Bytes the Reader skipped because they were overwritten unread.</summary>
            public long totalSkipped;
            /// <summary>Bytes dropped unread by a Reader start.</summary>
            public long totalDiscarded;
            /// <summary>Bytes beyond the capacity in one Write, never stored.</summary>
            public long totalTruncated;
            /// <summary>Zero bytes that Read2 delivered in place of data.</summary>
            public long totalSilence;
        }

        /// <summary>TavReadInfo. Set structSize to Marshal.SizeOf(typeof(TavReadInfo)).</summary>
        [StructLayout(LayoutKind.Sequential)]
        public struct TavReadInfo
        {
            /// <summary>The caller sets the struct's size; the library sets the bytes it filled.</summary>
            public uint structSize;
            /// <summary>TAV_READ_* (ReadData...).</summary>
            public int outcome;
            /// <summary>Bytes of data delivered.</summary>
            public int dataBytes;
            /// <summary>Bytes of silence (zeros) delivered.</summary>
            public int silenceBytes;
            /// <summary>Bytes overwritten unread that this call passed over.</summary>
            public long skipped;
            /// <summary>Stream offset of the first byte delivered; with no data, of the next byte to come.</summary>
            public long streamOffset;
        }

        /// <summary>Starts the Reader (isReader true) or the Writer; false only when the storage cannot be allocated.</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool Initialize([MarshalAs(UnmanagedType.I1)] bool isReader, IntPtr logger);

        /// <summary>Initialize, with the Reader's notify event, which every successful Write sets.</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool Initialize2(IntPtr notifyEvent, [MarshalAs(UnmanagedType.I1)] bool isReader,
                                              IntPtr logger);

        /// <summary>Stops the Reader (isReader true) or the Writer; ends a waiting Read2.</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Uninitialize([MarshalAs(UnmanagedType.I1)] bool isReader);

        /// <summary>Stores bytes bytes from data; returns the count stored, 0 when refused. Never waits.</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Write(IntPtr data, int bytes);

        /// <summary>Copies up to bytes of the oldest unread bytes; returns the count copied, 0 when refused or none. Never waits.</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Read(IntPtr data, int bytes, IntPtr logger);

        /// <summary>Delivers exactly bytes, data or silence, waiting for data while a Writer is started; 0 when refused.</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Read2(IntPtr data, int bytes, IntPtr logger);

        /// <summary>Fills status with a consistent snapshot of the ring; 0 when refused (structSize too small).</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TavGetStatus(ref TavStatus status);

        /// <summary>Read2 with a time-out in milliseconds (-1: none, 0: never waits) that tells what it delivered in info.</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TavRead2Ex(IntPtr data, int bytes, int timeoutMs, ref TavReadInfo info,
                                            IntPtr logger);

        /// <summary>The delegate must stay reachable for as long as the logger exists.</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr TavCreateLogger(TavLogFunction log, IntPtr context);

        /// <summary>Frees a logger that TavCreateLogger made, once no call holds it.</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern void TavDestroyLogger(IntPtr logger);

        /// <summary>The loaded library's version, (major &lt;&lt; 16) | (minor &lt;&lt; 8) | patch.</summary>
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

        /// <summary>TAV_REFUSAL_NONE: the call that moved nothing was not refused (nothing to move, silence, a time-out).</summary>
        public const int RefusalNone = 0;
        /// <summary>TAV_REFUSAL_DATA: "Invalid argument (data)."</summary>
        public const int RefusalData = 1;
        /// <summary>TAV_REFUSAL_BYTES: "Invalid argument (bytes)."</summary>
        public const int RefusalBytes = 2;
        /// <summary>TAV_REFUSAL_INFO: "Invalid argument (info)." (TavRead2Ex)</summary>
        public const int RefusalInfo = 3;
        /// <summary>TAV_REFUSAL_READER_NOT_STARTED: "TavRingBuffer not initialized by Reader."</summary>
        public const int RefusalReaderNotStarted = 4;
        /// <summary>TAV_REFUSAL_NOT_INITIALIZED: "TavRingBuffer not initialized at all."</summary>
        public const int RefusalNotInitialized = 5;
        /// <summary>TAV_REFUSAL_WRITER_NOT_STARTED: "TavRingBuffer not initialized by Writer." (Write)</summary>
        public const int RefusalWriterNotStarted = 6;
        /// <summary>TAV_REFUSAL_OUT_OF_MEMORY: "Out of memory." (an Initialize that returned false)</summary>
        public const int RefusalOutOfMemory = 7;
        /// <summary>TAV_REFUSAL_COPY_FAILED: "memcpy_s failed."</summary>
        public const int RefusalCopyFailed = 8;
        /// <summary>TAV_REFUSAL_TOO_MANY_WAITERS: "Too many calls waiting in Read2."</summary>
        public const int RefusalTooManyWaiters = 9;
        /// <summary>TAV_REFUSAL_WAIT_FAILED: "WaitForSingleObjects failed." (Read2's wait failed)</summary>
        public const int RefusalWaitFailed = 10;
        /// <summary>TAV_REFUSAL_STATUS: "Invalid argument (status)." (TavGetStatus)</summary>
        public const int RefusalStatus = 11;

        /// <summary>
        /// Why the calling thread's last call that moved nothing was refused
        /// (a TAV_REFUSAL_* code); read it right after that call.
        /// </summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TavGetLastRefusal();

        /// <summary>The library's message for a TAV_REFUSAL_* code, a static wchar_t string; "" for none.</summary>
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr TavGetRefusalMessage(int refusal);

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
        /// <summary>A failure or a refusal.</summary>
        Error = NativeMethods.LogError,
        /// <summary>Everything else: lifecycle, waits, trace lines.</summary>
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

        /// <summary>A result as Reader.Read2 returns it.</summary>
        public ReadResult(Outcome outcome, int count, long streamOffset, long skipped)
        {
            this.outcome = outcome;
            this.count = count;
            this.streamOffset = streamOffset;
            this.skipped = skipped;
        }

        /// <summary>What was delivered.</summary>
        public Outcome Outcome { get { return outcome; } }
        /// <summary>Bytes written into the buffer, data or silence; 0 when nothing was delivered.</summary>
        public int Count { get { return count; } }
        /// <summary>Stream offset of the first byte delivered; with no data, of the next byte to come.</summary>
        public long StreamOffset { get { return streamOffset; } }
        /// <summary>Bytes overwritten unread that this call passed over.</summary>
        public long Skipped { get { return skipped; } }

        /// <summary>"Data, 640 bytes at 0, 0 skipped".</summary>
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
        /// <summary>Nothing started, no storage.</summary>
        None = 0,
        /// <summary>The Reader role is started.</summary>
        ReaderStarted = (int)NativeMethods.StatusReaderStarted,
        /// <summary>The Writer role is started.</summary>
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

        /// <summary>What is started and present.</summary>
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
        readonly int refusal;

        /// <summary>A refusal with the library's message.</summary>
        public BexoTavException(string message) : base(message) {}
        /// <summary>A refusal with the library's message and what caused it.</summary>
        public BexoTavException(string message, Exception inner) : base(message, inner) {}
        /// <summary>A refusal with the library's message and its TAV_REFUSAL_* code.</summary>
        public BexoTavException(string message, int refusal) : base(message) { this.refusal = refusal; }

        /// <summary>
        /// The library's code of the refusal (TavGetLastRefusal: NativeMethods.RefusalBytes...);
        /// 0 when the wrapper raised it itself.
        /// </summary>
        public int Refusal { get { return refusal; } }
    }

    /// <summary>The library that is loaded.</summary>
    public static class Library
    {
        /// <summary>The major version this wrapper was written for.</summary>
        public const int Major = 1;

        /// <summary>
        /// The oldest minor version of <see cref="Major"/> it needs: 1.1 brought TavGetLastRefusal, which
        /// every refusal is raised from.
        /// </summary>
        public const int Minor = 1;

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
                Exception unloadable = LibraryFile.Unloadable(e);
                if (unloadable != null)
                    throw unloadable;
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
                if (version >> 16 != Major || version < (uint)(Major << 16 | Minor << 8))
                    throw new BexoTavException(string.Format(CultureInfo.InvariantCulture,
                                                             "BexoTavRingBuffer {0} is loaded; this wrapper needs {1}.{2} or a later {1}.x",
                                                             Format(version), Major, Minor));
                Volatile.Write(ref loaded, 1);
            }
            return version;
        }
    }

    // A library file where the runtime looks, which it could not load: what it
    // is and why it does not load, instead of the runtime's "not found".
    static class LibraryFile
    {
        // Null when no such file is there (then it is missing indeed).
        internal static Exception Unloadable(DllNotFoundException e)
        {
            try
            {
                string path = Find();
                if (path == null)
                    return null;
                string expected;
                bool fits;
                string format = Describe(path, out expected, out fits);
                string text = path + " was found but cannot be loaded: it is " + format;
                if (!fits)
                    return new BadImageFormatException(text + ", and this process needs " + expected + ".", e);
                string reason = NativeMethods.IsWindows ? null : Loader.Refusal(path);
                if (reason != null)
                    return new DllNotFoundException(text + ", which the system's loader refuses: " + reason, e);
                return new DllNotFoundException(
                    text + ", which loads by its path, but the runtime did not look for it there" +
                        (NativeMethods.IsWindows ? "." : " (under Mono, BexoTav.dll.config must lie beside BexoTav.dll)."),
                    e);
            }
            catch (Exception)
            {
                // No more to say than the runtime's exception.
                return null;
            }
        }

        static string Find()
        {
            string[] names = NativeMethods.IsWindows ? new[] { "BexoTavRingBuffer.dll" }
                                                     : new[] { "libBexoTavRingBuffer.so.1", "libBexoTavRingBuffer.so" };
            string[] folders = { Path.GetDirectoryName(typeof(LibraryFile).Assembly.Location),
                                 AppDomain.CurrentDomain.BaseDirectory };
            foreach (string folder in folders)
            {
                if (string.IsNullOrEmpty(folder))
                    continue;
                foreach (string name in names)
                {
                    string path = Path.Combine(folder, name);
                    if (File.Exists(path))
                        return Path.GetFullPath(path);
                }
            }
            return null;
        }

        // The file's format from its first bytes, and whether this process
        // can load that format at all.
        static string Describe(string path, out string expected, out bool fits)
        {
            byte[] head = new byte[64];
            int length;
            using (FileStream file = File.OpenRead(path))
                length = file.Read(head, 0, head.Length);
            string own = IntPtr.Size == 8 ? "64-bit" : "32-bit";
            string pe = PeMachine(path, head, length);
            if (NativeMethods.IsWindows)
            {
                expected = "a Windows DLL for " + (IntPtr.Size == 8 ? "x64" : "32-bit x86");
                fits = pe == "32-bit x86" && IntPtr.Size == 4;
            }
            else
            {
                string machine;
                string elf = ElfMachine(head, length, out machine);
                string process = null;
                try
                {
                    byte[] self = new byte[64];
                    using (FileStream exe = File.OpenRead("/proc/self/exe"))
                        ElfMachine(self, exe.Read(self, 0, self.Length), out process);
                }
                catch (Exception)
                {
                    // Without /proc, the class alone tells.
                }
                expected = "a Linux shared library (ELF) for " + own + (process != null ? " " + process : "");
                fits = elf != null && elf.StartsWith(own, StringComparison.Ordinal) &&
                       (process == null || machine == process);
                if (elf != null)
                    return "a Linux shared library (ELF) for " + elf;
            }
            if (pe != null)
                return "a Windows DLL for " + pe;
            fits = false;
            if (length == 0)
                return "an empty file";
            return "no library: it begins with bytes " + BitConverter.ToString(head, 0, Math.Min(length, 4));
        }

        // "32-bit, x86-64"-like, or null for no ELF file; machine is the
        // machine's name alone.
        static string ElfMachine(byte[] head, int length, out string machine)
        {
            machine = null;
            if (length < 20 || head[0] != 0x7f || head[1] != (byte)'E' || head[2] != (byte)'L' || head[3] != (byte)'F')
                return null;
            string bits = head[4] == 1 ? "32-bit" : head[4] == 2 ? "64-bit" : "unknown-width";
            int code = head[5] == 2 ? head[18] << 8 | head[19] : head[18] | head[19] << 8;
            switch (code)
            {
            case 3: machine = "x86"; break;
            case 40: machine = "ARM"; break;
            case 62: machine = "x86-64"; break;
            case 183: machine = "AArch64"; break;
            default: machine = "machine " + code.ToString(CultureInfo.InvariantCulture); break;
            }
            return bits + " " + machine;
        }

        // "32-bit x86"-like, or null for no PE file.
        static string PeMachine(string path, byte[] head, int length)
        {
            if (length < 64 || head[0] != (byte)'M' || head[1] != (byte)'Z')
                return null;
            int peAt = BitConverter.ToInt32(head, 0x3c);
            byte[] pe = new byte[6];
            using (FileStream file = File.OpenRead(path))
            {
                if (peAt < 0 || peAt > file.Length - pe.Length)
                    return "an unknown machine (no PE header)";
                file.Position = peAt;
                file.Read(pe, 0, pe.Length);
            }
            if (pe[0] != (byte)'P' || pe[1] != (byte)'E' || pe[2] != 0 || pe[3] != 0)
                return "an unknown machine (no PE header)";
            int code = pe[4] | pe[5] << 8;
            switch (code)
            {
            case 0x14c: return "32-bit x86";
            case 0x8664: return "x64";
            case 0xaa64: return "ARM64";
            default: return "machine 0x" + code.ToString("x", CultureInfo.InvariantCulture);
            }
        }

        // The system loader's own reason (dlerror), or null when the file
        // loads by its path.
        static class Loader
        {
            const int RtldNow = 2;

            [DllImport("libdl.so.2")]
            static extern IntPtr dlopen(string file, int mode);

            [DllImport("libdl.so.2")]
            static extern IntPtr dlerror();

            [DllImport("libdl.so.2")]
            static extern int dlclose(IntPtr handle);

            internal static string Refusal(string path)
            {
                // A first call binds dlerror's stub, which .NET does with
                // dlsym, clearing the error of a dlopen made before it.
                dlerror();
                IntPtr handle = dlopen(path, RtldNow);
                if (handle != IntPtr.Zero)
                {
                    dlclose(handle);
                    return null;
                }
                return Marshal.PtrToStringAnsi(dlerror()) ?? "no reason given";
            }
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
    /// One Reader in the process at a time: a second is refused until the
    /// first is disposed (it would take over the role, and disposing the
    /// first would stop it), also from another AppDomain. Read and Read2 must
    /// not overlap (one Reader thread). The process's exit and the unloading
    /// of the AppDomain stop it, so that neither waits for a thread in Read2.
    /// </summary>
    public sealed partial class Reader : IDisposable, IRole
    {
        static readonly uint InfoSize = (uint)Marshal.SizeOf(typeof(NativeMethods.TavReadInfo));

        readonly NativeLogger logger;
        readonly CallGate gate = new CallGate("Read and Read2");
        int disposed;
        volatile bool shutDown;

        /// <summary>
        /// Starts the Reader with logger (null for none) as the logger that hears
        /// every lifecycle and Write message and the Reader's own calls. The
        /// wrapper keeps it until Dispose. Starting discards what was buffered.
        /// </summary>
        /// <exception cref="InvalidOperationException">A Reader is already started in the process: dispose it first.</exception>
        /// <exception cref="DllNotFoundException">The library is not where the runtime looks for it.</exception>
        /// <exception cref="BadImageFormatException">The library file found is not one this process can load.</exception>
        public Reader(LogCallback logger)
        {
            Library.Load();
            Roles.Claim(ref Roles.Reader, this, "Reader");
            try
            {
                this.logger = new NativeLogger(logger);
                this.logger.Stored = true;
                if (!Roles.Start(true, this.logger.DangerousGetHandle()))
                    throw Refusals.Last("Initialize");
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
        /// <exception cref="BexoTavException">The library refused the call (e.g. a count above Ring.Capacity,
        /// or 0), or the Reader role was stopped underneath this object (NativeMethods.Uninitialize, or a
        /// Dispose on another thread as the call began; the buffer may then hold count zeros).</exception>
        public ReadResult Read2(byte[] buffer, int offset, int count, TimeSpan timeout)
        {
            Buffers.Check(buffer, offset, count, "buffer");
            int timeoutMs = Milliseconds(timeout);
            GCHandle pin = GCHandle.Alloc(buffer, GCHandleType.Pinned);
            try
            {
                return Read2At(Buffers.At(pin, offset), count, timeoutMs);
            }
            finally
            {
                pin.Free();
            }
        }

        // Read2's core, over count bytes at data, which the caller keeps in
        // place: the array overload and the Span one share it.
        ReadResult Read2At(IntPtr data, int count, int timeoutMs)
        {
            if (ShutDown())
                return Roles.SilenceAtShutdown(data, count, timeoutMs);
            gate.Enter();
            bool added = false;
            try
            {
                logger.DangerousAddRef(ref added);  // the library may call it until Read2 returns
                NativeMethods.TavReadInfo info = new NativeMethods.TavReadInfo();
                info.structSize = InfoSize;
                int delivered =
                    NativeMethods.TavRead2Ex(data, count, timeoutMs, ref info, logger.DangerousGetHandle());
                // The Reader stopped underneath (NativeMethods.Uninitialize, or a
                // Dispose on another thread just before the call): the library
                // delivered silence, but this is a role not started.
                if (info.outcome == NativeMethods.ReadRefused || info.outcome == NativeMethods.ReadSilenceNotStarted)
                {
                    if (shutDown && info.outcome == NativeMethods.ReadSilenceNotStarted)
                        return new ReadResult(Outcome.SilenceStopped, delivered, info.streamOffset, 0);
                    throw Refusals.Last("Read2");
                }
                return new ReadResult((Outcome)info.outcome, delivered, info.streamOffset, info.skipped);
            }
            finally
            {
                if (added)
                    logger.DangerousRelease();
                gate.Leave();
            }
        }

        /// <summary>
        /// Read: copies up to count of the oldest unread bytes into buffer at
        /// offset; never waits. Returns the count copied, possibly 0.
        /// </summary>
        /// <exception cref="BexoTavException">The library refused the call (e.g. a count of 0, or the
        /// Reader role stopped underneath this object).</exception>
        public int Read(byte[] buffer, int offset, int count)
        {
            Buffers.Check(buffer, offset, count, "buffer");
            GCHandle pin = GCHandle.Alloc(buffer, GCHandleType.Pinned);
            try
            {
                return ReadAt(Buffers.At(pin, offset), count);
            }
            finally
            {
                pin.Free();
            }
        }

        // Read's core, shared as Read2At is.
        int ReadAt(IntPtr data, int count)
        {
            if (ShutDown())
                return 0;
            gate.Enter();
            bool added = false;
            try
            {
                logger.DangerousAddRef(ref added);
                int copied = NativeMethods.Read(data, count, logger.DangerousGetHandle());
                // 0 is also "not enough data", which is no refusal.
                if (copied == 0 && !shutDown)
                    Refusals.ThrowIfRefused("Read");
                return copied;
            }
            finally
            {
                if (added)
                    logger.DangerousRelease();
                gate.Leave();
            }
        }

        /// <summary>
        /// Copies every byte still buffered into destination and returns
        /// their count: Read in a loop, never waiting. After the Writer has
        /// stopped, this takes the end of the stream, which a Read2 of a
        /// count larger than what is left would deliver as silence.
        /// </summary>
        /// <exception cref="BexoTavException">The library refused a Read (e.g. the Reader stopped underneath).</exception>
        public long DrainTo(Stream destination)
        {
            if (destination == null)
                throw new ArgumentNullException("destination");
            byte[] chunk = new byte[DrainChunk];
            long drained = 0;
            int copied;
            while ((copied = Read(chunk, 0, chunk.Length)) > 0)
            {
                destination.Write(chunk, 0, copied);
                drained += copied;
            }
            return drained;
        }

        const int DrainChunk = 64 * 1024;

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

        void IRole.ShutDown()
        {
            shutDown = true;
            Dispose();
        }

        // False while started; true once the runtime's shutdown stopped it.
        // Disposed by the host, it raises. Reads disposed first: shutDown is
        // set before it.
        bool ShutDown()
        {
            if (Volatile.Read(ref disposed) == 0)
                return false;
            if (shutDown)
                return true;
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
    public sealed partial class Writer : IDisposable, IRole
    {
        readonly CallGate gate = new CallGate("Write");
        int disposed;
        volatile bool shutDown;

        /// <summary>Starts the Writer (Initialize).</summary>
        /// <exception cref="InvalidOperationException">A Writer is already started in the process: dispose it first.</exception>
        public Writer()
        {
            Library.Load();
            Roles.Claim(ref Roles.Writer, this, "Writer");
            try
            {
                if (!Roles.Start(false, IntPtr.Zero))
                    throw Refusals.Last("Initialize");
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
        /// <exception cref="BexoTavException">The library refused the call (e.g. the Writer role stopped
        /// underneath this object). A count of 0 stores nothing and returns 0.</exception>
        public int Write(byte[] data, int offset, int count)
        {
            Buffers.Check(data, offset, count, "data");
            GCHandle pin = GCHandle.Alloc(data, GCHandleType.Pinned);
            try
            {
                return WriteAt(Buffers.At(pin, offset), count);
            }
            finally
            {
                pin.Free();
            }
        }

        // Write's core, over count bytes at data, which the caller keeps in
        // place: the array overload and the Span one share it.
        int WriteAt(IntPtr data, int count)
        {
            if (Volatile.Read(ref disposed) != 0)
            {
                if (shutDown)
                    return 0;
                throw new ObjectDisposedException("Writer");
            }
            gate.Enter();
            try
            {
                int stored = NativeMethods.Write(data, count);
                // 0 is also a Write of 0 bytes, which is no refusal.
                if (stored == 0 && !shutDown)
                    Refusals.ThrowIfRefused("Write");
                return stored;
            }
            finally
            {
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

        void IRole.ShutDown()
        {
            shutDown = true;
            Dispose();
        }
    }

    // The role objects alive in this AppDomain. The Reader's reference also
    // keeps its logger reachable for as long as the library may call it,
    // whatever the host keeps. No lock is held across a native call but a
    // role's start, so a logger may start or stop a role from inside a
    // message.
    // A role the runtime's shutdown stops: from then on its calls deliver
    // and store nothing and raise nothing, so that no thread of the host
    // still in its loop ends in an unhandled exception while the process
    // exits or the domain unloads (which would crash it, or change its exit
    // code).
    interface IRole
    {
        void ShutDown();
    }

    static class Roles
    {
        internal static object Reader, Writer;

        // The process's exit, and the unloading of this domain, stop the
        // roles started here and release the Reader's logger: Mono's shutdown
        // would otherwise wait for ever for a thread in Read2 (a stop ends the
        // wait), and after an unload the library would call the unloaded
        // domain's logger.
        static Roles()
        {
            AppDomain.CurrentDomain.ProcessExit += StopAll;
            AppDomain.CurrentDomain.DomainUnload += StopAll;
        }

        static void StopAll(object sender, EventArgs e)
        {
            // The order of a host's stop: the Writer, then the Reader.
            Stop(Volatile.Read(ref Writer));
            Stop(Volatile.Read(ref Reader));
        }

        static void Stop(object role)
        {
            IRole started = role as IRole;
            if (started == null)
                return;
            try
            {
                started.ShutDown();
            }
            catch (Exception)
            {
                // An exception out of the runtime's shutdown handler would end
                // the process with another code than the host's.
            }
        }

        // What a Read2 of a Reader that the shutdown stopped delivers: silence
        // at the stream's pace (within the time-out), as with no Writer, so
        // that a reading loop neither raises nor spins until the runtime ends
        // its thread.
        internal static ReadResult SilenceAtShutdown(IntPtr data, int count, int timeoutMs)
        {
            int pace = count / 32;
            Thread.Sleep(timeoutMs < 0 ? pace : Math.Min(pace, timeoutMs));
            for (int done = 0; done < count; done += Zeros.Length)
                Marshal.Copy(Zeros, 0, new IntPtr(data.ToInt64() + done), Math.Min(Zeros.Length, count - done));
            long next = 0;
            try
            {
                next = Ring.GetStatus().StreamRead;
            }
            catch (Exception)
            {
                // The offset is all that is lost.
            }
            return new ReadResult(Outcome.SilenceStopped, count, next, 0);
        }

        static readonly byte[] Zeros = new byte[64 * 1024];

        internal static void Claim(ref object slot, object role, string name)
        {
            if (Interlocked.CompareExchange(ref slot, role, null) != null)
                throw new InvalidOperationException(AlreadyStarted(name, ""));
        }

        internal static void Release(ref object slot, object role)
        {
            Interlocked.CompareExchange(ref slot, null, role);
        }

        // Starts the role (Initialize) unless the library has it started
        // already: the ring is one per process, and another AppDomain (with
        // its own copy of this class) or a raw NativeMethods.Initialize may
        // hold it. A lock of the process (a named mutex, which every domain
        // sees) makes the check and the start one step.
        internal static bool Start(bool isReader, IntPtr logger)
        {
            string name = isReader ? "Reader" : "Writer";
            StatusFlags started = isReader ? StatusFlags.ReaderStarted : StatusFlags.WriterStarted;
            using (Mutex starting = new Mutex(false, StartLockName))
            {
                try
                {
                    starting.WaitOne();
                }
                catch (AbandonedMutexException)
                {
                    // A thread ended while it held it; it is this thread's now.
                }
                try
                {
                    if ((Ring.GetStatus().Flags & started) != 0)
                        throw new InvalidOperationException(AlreadyStarted(
                            name, " in this process (by another AppDomain, or by NativeMethods.Initialize)"));
                    return NativeMethods.Initialize(isReader, logger);
                }
                finally
                {
                    starting.ReleaseMutex();
                }
            }
        }

        static string AlreadyStarted(string name, string where)
        {
            return "A " + name + " is already started" + where + ": dispose it before starting another (the " +
                   "process has one " + name + "; a second would take the role over, and disposing the first " +
                   "would stop it).";
        }

        // One per process: on Windows a name without a prefix is seen by the
        // whole session, hence the process's id in it.
        static readonly string StartLockName =
            "BexoTavRingBuffer.start." + Process.GetCurrentProcess().Id.ToString(CultureInfo.InvariantCulture);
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

    // Why the call this thread just made moved nothing, in the library's own
    // code and words (TavGetLastRefusal): read right after that call.
    static class Refusals
    {
        internal static BexoTavException Last(string call)
        {
            int code = NativeMethods.TavGetLastRefusal();
            string text = NativeMethods.ReadWideString(NativeMethods.TavGetRefusalMessage(code));
            if (text.Length == 0)
                text = string.Format(CultureInfo.InvariantCulture, "{0} was refused (code {1}).", call, code);
            return new BexoTavException(text, code);
        }

        internal static void ThrowIfRefused(string call)
        {
            if (NativeMethods.TavGetLastRefusal() != NativeMethods.RefusalNone)
                throw Last(call);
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
                if (target.Callback != null)
                    target.Callback((LogLevel)level, NativeMethods.ReadWideString(module),
                                    NativeMethods.ReadWideString(message), NativeMethods.ReadWideString(className),
                                    NativeMethods.ReadWideString(function), line);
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
