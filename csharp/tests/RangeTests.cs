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

    internal static void Refusals()
    {
        RecordingLogger log = new RecordingLogger();
        byte[] big = new byte[Ring.Capacity + 1];
        using (Reader reader = new Reader(log.Log))
        using (Writer writer = new Writer())
        {
            // The library's own refusals, with its messages.
            string[][] table =
            {
                new[] { "Write of 0", "Nothing to write." },
                new[] { "Read of 0", "Invalid argument (bytes)." },
                new[] { "Read2 of 0", "Invalid argument (bytes)." },
                new[] { "Read2 above the capacity", "Invalid argument (bytes)." },
            };
            Action[] calls =
            {
                () => writer.Write(Ten, 10, 0),
                () => reader.Read(Ten, 10, 0),
                () => reader.Read2(Ten, 10, 0, TimeSpan.Zero),
                () => reader.Read2(big, 0, Ring.Capacity + 1, Timeout.InfiniteTimeSpan),
            };
            for (int i = 0; i < calls.Length; i++)
            {
                BexoTavException e = Test.Throws<BexoTavException>(calls[i], table[i][0]);
                if (e != null)
                    Test.Equal(table[i][1], e.Message, table[i][0] + ": the library's message");
            }

            // A role stopped behind the wrapper's back: the library refuses.
            NativeMethods.Uninitialize(false);
            BexoTavException stopped = Test.Throws<BexoTavException>(() => writer.Write(Ten, 0, 10),
                                                                      "Write with the Writer stopped");
            if (stopped != null)
                Test.Equal("TavRingBuffer not initialized by Writer.", stopped.Message, "its message");
            NativeMethods.Uninitialize(true);
            stopped = Test.Throws<BexoTavException>(() => reader.Read(Ten, 0, 10), "Read with the Reader stopped");
            if (stopped != null)
                Test.Equal("TavRingBuffer not initialized by Reader.", stopped.Message, "its message");
            foreach (TimeSpan timeout in new[] { TimeSpan.Zero, Timeout.InfiniteTimeSpan })
            {
                stopped = Test.Throws<BexoTavException>(() => reader.Read2(Ten, 0, 10, timeout),
                                                        "Read2 (" + timeout + ") with the Reader stopped");
                if (stopped != null)
                    Test.Equal("TavRingBuffer not initialized by Reader.", stopped.Message, "its message");
            }
        }
        // With no Reader's logger to hear it, Write's refusal still raises.
        using (Writer writer = new Writer())
            Test.Throws<BexoTavException>(() => writer.Write(Ten, 0, 0), "Write of 0 with no Reader started");
    }
}
