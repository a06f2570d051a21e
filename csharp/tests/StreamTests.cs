// Numbered blocks from a Writer thread to Read2, with their stream offsets
// and outcomes; Read's partial counts; Read2's time-outs; the end of a
// stream drained once the Writer stopped.
using System;
using System.Diagnostics;
using System.IO;
using System.Threading;
using BexoTav;

static class StreamTests
{
    const int BlockCount = 500, BlockSize = 640;

    internal static void Blocks()
    {
        RecordingLogger log = new RecordingLogger();
        using (Reader reader = new Reader(log.Log))
        {
            Writer writer = new Writer();
            Thread writing = Test.Start(() =>
            {
                for (int i = 0; i < BlockCount; i++)
                    writer.Write(global::Blocks.Make(i, BlockSize), 0, BlockSize);
            });
            // Each block lands at an offset inside a larger buffer, whose
            // other bytes stay as they were.
            byte[] buffer = new byte[BlockSize + 20];
            int inPlace = 0, offsetsRight = 0, asData = 0;
            for (int i = 0; i < BlockCount; i++)
            {
                for (int j = 0; j < buffer.Length; j++)
                    buffer[j] = 0xEE;
                ReadResult result = reader.Read2(buffer, 7, BlockSize, Timeout.InfiniteTimeSpan);
                if (result.Outcome == Outcome.Data && result.Count == BlockSize && result.Skipped == 0)
                    asData++;
                if (result.StreamOffset == (long)i * BlockSize)
                    offsetsRight++;
                if (global::Blocks.At(buffer, 7, i, BlockSize) && global::Blocks.All(buffer, 0, 7, 0xEE) &&
                    global::Blocks.All(buffer, 7 + BlockSize, buffer.Length - 7 - BlockSize, 0xEE))
                    inPlace++;
            }
            Test.Join(writing, "the Writer thread");
            Test.Equal(BlockCount, asData, "blocks delivered as data, whole, nothing skipped");
            Test.Equal(BlockCount, offsetsRight, "blocks at their stream offsets");
            Test.Equal(BlockCount, inPlace, "blocks in their place in the buffer, nothing around them touched");

            // With no Writer started, Read2 delivers paced silence.
            writer.Dispose();
            ReadResult silence = reader.Read2(buffer, 0, 64, Timeout.InfiniteTimeSpan);
            Test.Equal(Outcome.SilenceNoWriter, silence.Outcome, "Read2 with no Writer");
            Test.Equal(64, silence.Count, "the silence's count");
            Test.Check(global::Blocks.All(buffer, 0, 64, 0), "silence is zero bytes");
            Test.Equal((long)BlockCount * BlockSize, silence.StreamOffset, "silence at the next byte to come");
            Test.Equal(1, log.Count("TavRingBuffer not initialized by Writer."),
                       "its message, once, to the call's logger");
        }
    }

    // Read never waits: a partial count, then 0 without a refusal.
    internal static void Read()
    {
        using (Reader reader = new Reader(null))
        using (Writer writer = new Writer())
        {
            writer.Write(global::Blocks.Make(3, 100), 0, 100);
            byte[] buffer = new byte[640];
            Test.Equal(100, reader.Read(buffer, 0, 640), "Read takes what is buffered");
            Test.Check(global::Blocks.At(buffer, 0, 3, 100), "the bytes Read took");
            Test.Equal(0, reader.Read(buffer, 0, 640), "Read with nothing buffered returns 0");
        }
    }

    internal static void TimeOuts()
    {
        RecordingLogger log = new RecordingLogger();
        using (Reader reader = new Reader(log.Log))
        using (Writer writer = new Writer())
        {
            byte[] buffer = new byte[640];
            for (int j = 0; j < buffer.Length; j++)
                buffer[j] = 0xAA;
            Stopwatch clock = Stopwatch.StartNew();
            ReadResult result = reader.Read2(buffer, 0, 640, TimeSpan.FromMilliseconds(50));
            clock.Stop();
            Test.Equal(Outcome.TimedOut, result.Outcome, "nothing written: a 50 ms Read2 times out");
            Test.Equal(0, result.Count, "a time-out delivers nothing");
            Test.Check(global::Blocks.All(buffer, 0, 640, 0xAA), "a time-out leaves the buffer untouched");
            Test.Check(clock.ElapsedMilliseconds >= 40 && clock.ElapsedMilliseconds < 10000,
                       "it waited about 50 ms (" + clock.ElapsedMilliseconds + " ms)");
            Test.Equal(1, log.Count("Wait timed out."), "\"Wait timed out.\" to the call's logger");

            // Zero never waits, and so logs no waiting message.
            log.Clear();
            clock = Stopwatch.StartNew();
            result = reader.Read2(buffer, 0, 640, TimeSpan.Zero);
            Test.Equal(Outcome.TimedOut, result.Outcome, "TimeSpan.Zero with nothing buffered");
            Test.Check(clock.ElapsedMilliseconds < 5000, "TimeSpan.Zero returns at once");
            Test.Equal(0, log.Count("Not enough data. Waiting for new data..."), "TimeSpan.Zero does not wait");

            // A fraction of a millisecond rounds up: it waits, it is not Zero.
            log.Clear();
            result = reader.Read2(buffer, 0, 640, TimeSpan.FromTicks(2000));
            Test.Equal(Outcome.TimedOut, result.Outcome, "a 0.2 ms Read2 times out");
            Test.Equal(1, log.Count("Not enough data. Waiting for new data..."), "a 0.2 ms Read2 waits");

            // Data that comes within the time-out is delivered.
            Thread late = Test.Start(() =>
            {
                Thread.Sleep(100);
                writer.Write(global::Blocks.Make(9, 640), 0, 640);
            });
            result = reader.Read2(buffer, 0, 640, TimeSpan.FromSeconds(15));
            Test.Join(late, "the late Writer");
            Test.Equal(Outcome.Data, result.Outcome, "data written within the time-out");
            Test.Check(global::Blocks.At(buffer, 0, 9, 640), "the late block");

            // Data already there with TimeSpan.Zero.
            writer.Write(global::Blocks.Make(10, 640), 0, 640);
            result = reader.Read2(buffer, 0, 640, TimeSpan.Zero);
            Test.Equal(Outcome.Data, result.Outcome, "TimeSpan.Zero with the data buffered");
            Test.Equal(640L, result.StreamOffset, "the second block's stream offset");
        }
    }

    // Once the Writer stops, a Read2 of more than is left delivers silence
    // and leaves the rest unread; DrainTo takes it, however long it is.
    internal static void Drain()
    {
        using (Reader reader = new Reader(null))
        {
            using (Writer writer = new Writer())
            {
                writer.Write(global::Blocks.Make(5, 640), 0, 640);
                writer.Write(global::Blocks.Make(6, 100), 0, 100);
            }
            byte[] buffer = new byte[640];
            ReadResult result = reader.Read2(buffer, 0, 640, Timeout.InfiniteTimeSpan);
            Test.Check(result.Outcome == Outcome.Data && global::Blocks.At(buffer, 0, 5, 640),
                       "a whole block after the Writer stopped: data");
            result = reader.Read2(buffer, 0, 640, Timeout.InfiniteTimeSpan);
            Test.Equal(Outcome.SilenceNoWriter, result.Outcome, "a Read2 of more than is left: silence");
            Test.Equal(100, Ring.GetStatus().Buffered, "the end of the stream stays unread");
            MemoryStream rest = new MemoryStream();
            Test.Equal(100L, reader.DrainTo(rest), "DrainTo takes the end");
            Test.Check(rest.Length == 100 && global::Blocks.At(rest.ToArray(), 0, 6, 100), "the end's bytes");
            Test.Equal(0L, reader.DrainTo(rest), "DrainTo with nothing left");

            // More than DrainTo takes in one Read.
            using (Writer writer = new Writer())
                writer.Write(global::Blocks.Make(7, 150100), 0, 150100);
            rest = new MemoryStream();
            Test.Equal(150100L, reader.DrainTo(rest), "DrainTo of 150100 bytes");
            Test.Check(rest.Length == 150100 && global::Blocks.At(rest.ToArray(), 0, 7, 150100), "their bytes, in order");
            Test.Throws<ArgumentNullException>(() => reader.DrainTo(null), "DrainTo(null)");
        }
    }
}
