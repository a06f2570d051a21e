// Dispose stops each role, also from another thread while Read2 waits; a
// second Reader or Writer only once the first is disposed; the Reader's
// calls never overlap.
using System;
using System.Threading;
using BexoTav;

static class LifetimeTests
{
    static bool Waiting()
    {
        return (Ring.GetStatus().Flags & StatusFlags.Read2Waiting) != 0;
    }

    internal static void Dispose()
    {
        RecordingLogger log = new RecordingLogger();
        Reader reader = new Reader(log.Log);
        Writer writer = new Writer();
        byte[] buffer = new byte[640];
        ReadResult result = new ReadResult();

        // The Writer's Dispose ends a waiting Read2 with silence.
        Thread read2 = Test.Start(() => { result = reader.Read2(buffer, 0, 640, Timeout.InfiniteTimeSpan); });
        Test.Check(Test.Eventually(Waiting), "a Read2 waits for data");
        writer.Dispose();
        Test.Join(read2, "the Read2 the Writer's Dispose ended");
        Test.Equal(Outcome.SilenceStopped, result.Outcome, "a Writer's stop ends the wait");
        Test.Equal(640, result.Count, "with silence");
        Test.Equal(StatusFlags.ReaderStarted | StatusFlags.Storage, Ring.GetStatus().Flags,
                   "the Writer stopped, the Reader not");
        writer.Dispose();
        Test.Throws<ObjectDisposedException>(() => writer.Write(buffer, 0, 1), "Write after Dispose");

        // The Reader's Dispose, from another thread, ends it too.
        writer = new Writer();
        read2 = Test.Start(() => { result = reader.Read2(buffer, 0, 640, Timeout.InfiniteTimeSpan); });
        Test.Check(Test.Eventually(Waiting), "a Read2 waits again");
        reader.Dispose();
        Test.Join(read2, "the Read2 the Reader's Dispose ended");
        Test.Equal(Outcome.SilenceStopped, result.Outcome, "a Reader's stop ends the wait");
        Test.Equal(1, log.Count("TavRingBuffer uninitialized by Reader."), "the Reader's logger heard its stop");
        Test.Equal(StatusFlags.WriterStarted | StatusFlags.Storage, Ring.GetStatus().Flags,
                   "the Reader stopped, the Writer not");
        reader.Dispose();
        Test.Throws<ObjectDisposedException>(() => reader.Read2(buffer, 0, 640, TimeSpan.Zero), "Read2 after Dispose");
        Test.Throws<ObjectDisposedException>(() => reader.Read(buffer, 0, 640), "Read after Dispose");
        writer.Dispose();
        Test.Equal(StatusFlags.Storage, Ring.GetStatus().Flags, "both roles stopped");
    }

    internal static void SecondReader()
    {
        RecordingLogger first = new RecordingLogger(), second = new RecordingLogger();
        byte[] buffer = new byte[640];
        using (Writer writer = new Writer())
        {
            Reader reader = new Reader(first.Log);
            foreach (Func<IDisposable> start in new Func<IDisposable>[] { () => new Reader(second.Log), () => new Writer() })
            {
                InvalidOperationException e = Test.Throws<InvalidOperationException>(() => start(),
                                                                                      "a second role while one is started");
                if (e != null)
                    Test.Check(e.Message.Contains("is already started: dispose it before starting another"),
                               "the refusal says to dispose the first: " + e.Message);
            }
            Test.Equal(StatusFlags.ReaderStarted | StatusFlags.WriterStarted | StatusFlags.Storage, Ring.GetStatus().Flags,
                       "the refusals changed no role");
            Test.Equal(0, second.Lines.Count, "the refused Reader's logger heard nothing");
            writer.Write(Blocks.Make(1, 640), 0, 640);
            Test.Equal(Outcome.Data, reader.Read2(buffer, 0, 640, TimeSpan.Zero).Outcome,
                       "the first Reader goes on after the refusal");

            // Its calls never overlap: a second thread is refused while Read2 waits.
            Thread read2 = Test.Start(() => reader.Read2(new byte[640], 0, 640, TimeSpan.FromSeconds(15)));
            Test.Check(Test.Eventually(Waiting), "a Read2 waits");
            Test.Throws<InvalidOperationException>(() => reader.Read(buffer, 0, 640), "Read beside a waiting Read2");
            writer.Write(Blocks.Make(2, 640), 0, 640);
            Test.Join(read2, "the waiting Read2");
            reader.Dispose();
            int heardByFirst = first.Lines.Count;

            using (Reader again = new Reader(second.Log))
            {
                writer.Write(Blocks.Make(3, 640), 0, 640);
                ReadResult result = again.Read2(buffer, 0, 640, TimeSpan.FromSeconds(15));
                Test.Equal(Outcome.Data, result.Outcome, "a second Reader after the first is disposed");
                Test.Check(Blocks.At(buffer, 0, 3, 640), "its block");
                Test.Equal(0L, result.StreamOffset, "its stream starts at 0");
                Test.Equal(1, second.CountStarting("Bytes written: "), "its logger hears the Writer");
                Test.Equal(1, second.CountStarting("Bytes read: "), "its logger hears its reads");
            }
            Test.Equal(heardByFirst, first.Lines.Count, "the first Reader's logger hears nothing after its Dispose");
        }
    }
}
