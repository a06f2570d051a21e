// Ring.GetStatus: the flags of each state and the totals, which add up at
// every snapshot; the notify event's flag through the raw calls.
using System;
using System.Threading;
using BexoTav;

static class StatusTests
{
    // Before any other call in the process: zeros, and the ring not built.
    internal static void BeforeAnyCall()
    {
        RingStatus s = Ring.GetStatus();
        Test.Equal(StatusFlags.None, s.Flags, "flags before any start");
        Test.Equal(0, s.Capacity, "capacity before any start");
        Test.Equal(0L, s.TotalWritten, "total written before any start");
    }

    internal static void Run()
    {
        RingStatus start = Ring.GetStatus();
        RecordingLogger log = new RecordingLogger();
        byte[] buffer = new byte[Ring.Capacity + 10];
        using (Reader reader = new Reader(log.Log))
        {
            RingStatus s = Ring.GetStatus();
            Test.Equal(StatusFlags.ReaderStarted | StatusFlags.Storage, s.Flags, "flags with the Reader started");
            Test.Equal(Ring.Capacity, s.Capacity, "capacity once the storage exists");
            using (Writer writer = new Writer())
            {
                Test.Equal(StatusFlags.ReaderStarted | StatusFlags.WriterStarted | StatusFlags.Storage,
                           Ring.GetStatus().Flags, "flags with both roles started");
                writer.Write(Blocks.Make(0, 1000), 0, 1000);
                s = Ring.GetStatus();
                Test.Equal(1000, s.Buffered, "buffered after a write");
                Test.Equal(1000L, s.StreamWritten, "stream written after a write");
                Test.Equal(400, reader.Read2(buffer, 0, 400, Timeout.InfiniteTimeSpan).Count, "a Read2 of 400");
                s = Ring.GetStatus();
                Test.Equal(600, s.Buffered, "buffered after reading 400");
                Test.Equal(400L, s.StreamRead, "stream read after reading 400");
                Test.Equal(1000L, s.TotalWritten - start.TotalWritten, "total written");
                Test.Equal(400L, s.TotalRead - start.TotalRead, "total read");
                Test.Check(Totals.AddUp(s), "the totals add up with bytes buffered");

                // More than the capacity in one write: the rest is dropped and
                // counted; the Reader skips what was overwritten unread.
                Test.Equal(Ring.Capacity, writer.Write(buffer, 0, Ring.Capacity + 10), "an oversized write stores the capacity");
                writer.Write(Blocks.Make(1, 1000), 0, 1000);
                s = Ring.GetStatus();
                Test.Equal(10L, s.TotalTruncated - start.TotalTruncated, "total truncated");
                Test.Check(Totals.AddUp(s), "the totals add up with a pending skip");
                long pending = s.PendingSkip;
                ReadResult lapped = reader.Read2(buffer, 0, 640, TimeSpan.Zero);
                Test.Equal(1600L, pending, "the Writer lapped the Reader by 1600 bytes");
                Test.Equal(pending, lapped.Skipped, "Read2 reports the bytes it skipped");
                Test.Equal(400 + pending, lapped.StreamOffset,
                           "the stream offset jumps by the skip");

                // A Read2 that waits shows in the flags.
                Reader waiting = reader;
                Thread read2 = Test.Start(() =>
                {
                    waiting.Read2(new byte[Ring.Capacity], 0, Ring.Capacity, TimeSpan.FromSeconds(15));
                });
                Test.Check(Test.Eventually(() => (Ring.GetStatus().Flags & StatusFlags.Read2Waiting) != 0),
                           "Read2Waiting while a Read2 waits");
                writer.Dispose();
                Test.Join(read2, "the waiting Read2, once the Writer stops");
                Test.Equal(StatusFlags.None, Ring.GetStatus().Flags & StatusFlags.Read2Waiting,
                           "no Read2Waiting once it returned");
            }
        }
        // A Reader start discards what was buffered.
        using (Writer writer = new Writer())
        {
            using (new Reader(null))
                writer.Write(buffer, 0, 3000);
            long discardedBefore = Ring.GetStatus().TotalDiscarded;
            using (new Reader(null))
            {
                RingStatus s = Ring.GetStatus();
                Test.Equal(3000L, s.TotalDiscarded - discardedBefore, "a Reader start counts what it discards");
                Test.Equal(0L, s.StreamWritten, "the stream offsets restart at a Reader start");
                Test.Check(Totals.AddUp(s), "the totals add up after a discard");
            }
        }
        Test.Equal(StatusFlags.Storage, Ring.GetStatus().Flags, "only the storage once both roles stopped");

        // The raw calls: Initialize2 with a Linux event that every write sets.
        IntPtr notify = NativeMethods.TavEventCreate(true);
        Test.Check(NativeMethods.Initialize2(notify, true, IntPtr.Zero), "raw Initialize2 of the Reader");
        Test.Check(NativeMethods.Initialize(false, IntPtr.Zero), "raw Initialize of the Writer");
        Test.Equal(StatusFlags.ReaderStarted | StatusFlags.WriterStarted | StatusFlags.Storage | StatusFlags.NotifyEvent,
                   Ring.GetStatus().Flags, "flags with a notify event");
        Test.Equal(0, NativeMethods.TavEventWait(notify, 0), "the event is clear before a write");
        System.Runtime.InteropServices.GCHandle pin =
            System.Runtime.InteropServices.GCHandle.Alloc(buffer, System.Runtime.InteropServices.GCHandleType.Pinned);
        Test.Equal(64, NativeMethods.Write(pin.AddrOfPinnedObject(), 64), "raw Write");
        Test.Equal(1, NativeMethods.TavEventWait(notify, 5000), "the write set the event");
        Test.Equal(64, NativeMethods.Read(pin.AddrOfPinnedObject(), 64, IntPtr.Zero), "raw Read");
        pin.Free();
        NativeMethods.Uninitialize(false);
        NativeMethods.Uninitialize(true);
        Test.Equal(StatusFlags.Storage, Ring.GetStatus().Flags, "a stop drops the notify event");
        NativeMethods.TavEventDestroy(notify);
    }
}
