// Bad arguments are refused before any native call; what the library
// refuses raises BexoTavException with the library's message.
using System;
using System.Threading;
using BexoTav;

static class RangeTests
{
    sealed class Case
    {
        internal byte[] Buffer;
        internal int Offset, Count;
        internal Type Expected;
    }

    static readonly byte[] Ten = new byte[10];

    static readonly Case[] Cases =
    {
        new Case { Buffer = null, Offset = 0, Count = 1, Expected = typeof(ArgumentNullException) },
        new Case { Buffer = Ten, Offset = -1, Count = 1, Expected = typeof(ArgumentOutOfRangeException) },
        new Case { Buffer = Ten, Offset = 0, Count = -1, Expected = typeof(ArgumentOutOfRangeException) },
        new Case { Buffer = Ten, Offset = 0, Count = 11, Expected = typeof(ArgumentOutOfRangeException) },
        new Case { Buffer = Ten, Offset = 5, Count = 6, Expected = typeof(ArgumentOutOfRangeException) },
        new Case { Buffer = Ten, Offset = 11, Count = 0, Expected = typeof(ArgumentOutOfRangeException) },
        new Case { Buffer = Ten, Offset = int.MaxValue, Count = 1, Expected = typeof(ArgumentOutOfRangeException) },
        new Case { Buffer = Ten, Offset = 1, Count = int.MaxValue, Expected = typeof(ArgumentOutOfRangeException) },
        new Case { Buffer = new byte[0], Offset = 0, Count = 1, Expected = typeof(ArgumentOutOfRangeException) },
    };

    static void Expect(Type expected, Action call, string what)
    {
        try
        {
            call();
            Test.Check(false, what + ": threw nothing, not " + expected.Name);
        }
        catch (Exception e)
        {
            Test.Check(e.GetType() == expected, what + ": threw " + e.GetType().Name + ", not " + expected.Name);
        }
    }

    internal static void Ranges()
    {
        RecordingLogger log = new RecordingLogger();
        using (Reader reader = new Reader(log.Log))
        using (Writer writer = new Writer())
        {
            writer.Write(new byte[100], 0, 100);
            log.Clear();
            RingStatus before = Ring.GetStatus();
            foreach (Case c in Cases)
            {
                string args = string.Format("({0}, {1}, {2})", c.Buffer == null ? "null" : "byte[" + c.Buffer.Length + "]",
                                            c.Offset, c.Count);
                Expect(c.Expected, () => writer.Write(c.Buffer, c.Offset, c.Count), "Write" + args);
                Expect(c.Expected, () => reader.Read(c.Buffer, c.Offset, c.Count), "Read" + args);
                Expect(c.Expected, () => reader.Read2(c.Buffer, c.Offset, c.Count, TimeSpan.Zero), "Read2" + args);
            }
            Expect(typeof(ArgumentOutOfRangeException), () => reader.Read2(Ten, 0, 1, TimeSpan.FromMilliseconds(-2)),
                   "Read2 with a negative time-out");
            Expect(typeof(ArgumentOutOfRangeException), () => reader.Read2(Ten, 0, 1, TimeSpan.MaxValue),
                   "Read2 with a time-out beyond int.MaxValue ms");
            RingStatus after = Ring.GetStatus();
            Test.Equal(0, log.Lines.Count, "no native call: the library logged nothing");
            Test.Check(after.TotalWritten == before.TotalWritten && after.TotalRead == before.TotalRead &&
                           after.TotalSilence == before.TotalSilence && after.Buffered == before.Buffered,
                       "no native call: the ring counted nothing");
        }
    }

    internal sealed class Refusal
    {
        internal string What;
        internal Action Call;
        internal int Code;
        internal string Message;
    }

    // Each refusal raises with the library's code and message; the message
    // was logged, too, to the call's logger or the stored one.
    internal static void Expect(Refusal[] table, RecordingLogger log)
    {
        foreach (Refusal r in table)
        {
            if (log != null)
                log.Clear();
            BexoTavException e = Test.Throws<BexoTavException>(r.Call, r.What);
            if (e == null)
                continue;
            Test.Equal(r.Message, e.Message, r.What + ": the library's message");
            Test.Equal(r.Code, e.Refusal, r.What + ": the library's code");
            Test.Check(log == null || log.Lines.Exists(l => l.Level == LogLevel.Error && l.Message == r.Message),
                       r.What + ": the message the library logged");
        }
    }

    internal static void Refusals()
    {
        RecordingLogger log = new RecordingLogger();
        byte[] big = new byte[Ring.Capacity + 1];
        using (Reader reader = new Reader(log.Log))
        using (Writer writer = new Writer())
        {
            const string Bytes = "Invalid argument (bytes).";
            Expect(new[] {
                new Refusal { What = "Read of 0", Call = () => reader.Read(Ten, 10, 0),
                              Code = NativeMethods.RefusalBytes, Message = Bytes },
                new Refusal { What = "Read2 of 0", Call = () => reader.Read2(Ten, 10, 0, TimeSpan.Zero),
                              Code = NativeMethods.RefusalBytes, Message = Bytes },
                new Refusal { What = "Read2 above the capacity",
                              Call = () => reader.Read2(big, 0, Ring.Capacity + 1, Timeout.InfiniteTimeSpan),
                              Code = NativeMethods.RefusalBytes, Message = Bytes },
            }, log);

            // A Write of 0 bytes stores nothing and is no refusal, even after one.
            log.Clear();
            Test.Equal(0, writer.Write(Ten, 10, 0), "a Write of 0 bytes returns 0");
            Test.Check(log.Lines.Exists(l => l.Level == LogLevel.Info && l.Message == "Nothing to write."),
                       "a Write of 0 bytes logs \"Nothing to write.\" at Info");
            Test.Equal(0, reader.Read(Ten, 0, 10), "a Read with nothing buffered returns 0, after a refusal too");

            // A role stopped behind the wrapper's back: the library refuses.
            NativeMethods.Uninitialize(false);
            Expect(new[] {
                new Refusal { What = "Write with the Writer stopped", Call = () => writer.Write(Ten, 0, 10),
                              Code = NativeMethods.RefusalWriterNotStarted,
                              Message = "TavRingBuffer not initialized by Writer." },
            }, log);
            NativeMethods.Uninitialize(true);
            const string NoReader = "TavRingBuffer not initialized by Reader.";
            Expect(new[] {
                new Refusal { What = "Read with the Reader stopped", Call = () => reader.Read(Ten, 0, 10),
                              Code = NativeMethods.RefusalReaderNotStarted, Message = NoReader },
                new Refusal { What = "Read2 (no time-out) with the Reader stopped",
                              Call = () => reader.Read2(Ten, 0, 10, Timeout.InfiniteTimeSpan),
                              Code = NativeMethods.RefusalReaderNotStarted, Message = NoReader },
                new Refusal { What = "Read2 (0 ms) with the Reader stopped",
                              Call = () => reader.Read2(Ten, 0, 10, TimeSpan.Zero),
                              Code = NativeMethods.RefusalReaderNotStarted, Message = NoReader },
                new Refusal { What = "DrainTo with the Reader stopped",
                              Call = () => reader.DrainTo(new System.IO.MemoryStream()),
                              Code = NativeMethods.RefusalReaderNotStarted, Message = NoReader },
            }, log);
        }
        // With no logger anywhere, a refusal still raises with its message.
        using (Writer writer = new Writer())
        {
            NativeMethods.Uninitialize(false);
            Expect(new[] {
                new Refusal { What = "Write with the Writer stopped and no Reader", Call = () => writer.Write(Ten, 0, 10),
                              Code = NativeMethods.RefusalWriterNotStarted,
                              Message = "TavRingBuffer not initialized by Writer." },
            }, null);
        }
    }
}
