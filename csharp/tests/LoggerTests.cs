// The Reader's logger: a lambda that nothing but the wrapper keeps, through
// garbage collections during the stream; whole strings; a logger that throws.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Runtime.CompilerServices;
using System.Threading;
using BexoTav;

static class LoggerTests
{
    const int BlockCount = 3000, BlockSize = 320;

    internal static void Collected()
    {
        // Locals that the lambda captures; the host keeps no reference to
        // the lambda itself.
        object gate = new object();
        int writeLines = 0, readLines = 0, otherLabels = 0;
        List<string> lifecycle = new List<string>();
        WeakReference callback;
        Reader reader = StartReader((level, module, message, className, function, line) =>
        {
            lock (gate)
            {
                if (module != "BexoAudio" || className != "TavRingBuffer" || line <= 0)
                    otherLabels++;
                if (function == "TavWrite" && message.StartsWith("Bytes written: ", StringComparison.Ordinal))
                    writeLines++;
                else if (function == "TavRead2" && message.StartsWith("Bytes read: ", StringComparison.Ordinal))
                    readLines++;
                else
                    lifecycle.Add(function + " " + message);
            }
        }, out callback);

        try
        {
            Stream(reader);
        }
        finally
        {
            reader.Dispose();
        }
        reader = null;
        lock (gate)
        {
            Test.Equal(BlockCount, writeLines, "every write trace line heard");
            Test.Equal(BlockCount, readLines, "every read trace line heard");
            Test.Equal(0, otherLabels, "module, class and line whole in every message");
            Test.Equal("TavInitialize Initializing TavRingBuffer by Reader...", lifecycle[0],
                       "the first message, whole");
            Test.Equal("Uninitialize TavRingBuffer uninitialized by Reader.", lifecycle[lifecycle.Count - 1],
                       "the last message, whole");
            Test.Check(lifecycle.Contains("TavInitialize TavRingBuffer initialized by Writer."),
                       "the Writer's start, heard by the Reader's logger");
        }
        // Once the Reader is stopped the wrapper lets the lambda go.
        Thread collect = Test.Start(() =>
        {
            for (int i = 0; i < 3; i++)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
        });
        Test.Join(collect, "the last collections");
        Test.Check(!callback.IsAlive, "the lambda is collected once the Reader is disposed");
    }

    // Streams the blocks while another thread collects garbage.
    static void Stream(Reader reader)
    {
        bool streaming = true;
        int collections = 0;
        Thread collector = Test.Start(() =>
        {
            while (Volatile.Read(ref streaming))
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
                collections++;
            }
        });
        using (Writer writer = new Writer())
        {
            Thread writing = Test.Start(() =>
            {
                for (int i = 0; i < BlockCount; i++)
                    writer.Write(Blocks.Make(i, BlockSize), 0, BlockSize);
            });
            byte[] buffer = new byte[BlockSize];
            int inPlace = 0;
            for (int i = 0; i < BlockCount; i++)
            {
                reader.Read2(buffer, 0, BlockSize, Timeout.InfiniteTimeSpan);
                if (Blocks.At(buffer, 0, i, BlockSize))
                    inPlace++;
                if (i % 100 == 0)
                    Thread.Sleep(1);  // give the collector room during the stream
            }
            Test.Join(writing, "the Writer thread");
            Test.Equal(BlockCount, inPlace, "the blocks, through the collections");
        }
        Volatile.Write(ref streaming, false);
        Test.Join(collector, "the collector");
        Test.Check(collections > 0, "the garbage collector ran during the stream (" + collections + " times)");
    }

    // Not inlined, so that no reference to the lambda stays in the caller.
    [MethodImpl(MethodImplOptions.NoInlining)]
    static Reader StartReader(LogCallback log, out WeakReference callback)
    {
        callback = new WeakReference(log);
        return new Reader(log);
    }

    sealed class Listener : TraceListener
    {
        internal readonly List<string> Heard = new List<string>();
        public override void Write(string message) { lock (Heard) Heard.Add(message); }
        public override void WriteLine(string message) { lock (Heard) Heard.Add(message); }
    }

    internal static void Throwing()
    {
        Listener listener = new Listener();
        Trace.Listeners.Add(listener);
        int calls = 0;
        try
        {
            using (Reader reader = new Reader((level, module, message, className, function, line) =>
            {
                Interlocked.Increment(ref calls);
                throw new InvalidOperationException("the host's logger fails");
            }))
            using (Writer writer = new Writer())
            {
                Thread writing = Test.Start(() =>
                {
                    for (int i = 0; i < 200; i++)
                        writer.Write(Blocks.Make(i, 640), 0, 640);
                });
                byte[] buffer = new byte[640];
                int inPlace = 0;
                for (int i = 0; i < 200; i++)
                {
                    ReadResult result = reader.Read2(buffer, 0, 640, TimeSpan.FromSeconds(15));
                    if (result.Outcome == Outcome.Data && Blocks.At(buffer, 0, i, 640))
                        inPlace++;
                }
                Test.Join(writing, "the Writer thread");
                Test.Equal(200, inPlace, "every block, with a logger that throws on every message");
                // A refusal still carries the library's message.
                BexoTavException refusal = Test.Throws<BexoTavException>(() => reader.Read2(buffer, 0, 0, TimeSpan.Zero),
                                                                          "a refusal with a throwing logger");
                if (refusal != null)
                    Test.Equal("Invalid argument (bytes).", refusal.Message, "the refusal's message");
            }
        }
        finally
        {
            Trace.Listeners.Remove(listener);
        }
        Test.Check(calls >= 400, "the logger was called for every trace line (" + calls + " calls)");
        List<string> reports;
        lock (listener.Heard)
            reports = listener.Heard.FindAll(m => m.Contains("the host's logger fails"));
        Test.Equal(1, reports.Count, "the exception reported once through Trace");
        Test.Check(reports.Count == 1 && reports[0].Contains("InvalidOperationException"),
                   "the report names the exception");
    }
}
