// The Span<byte> overloads (lib/net8.0): blocks through Write(ReadOnlySpan)
// and Read2(Span) in place inside larger buffers and on the stack, with
// their offsets; Read(Span); the refusals, the roles stopped underneath and
// the disposed ones, as the array overloads have them.
using System;
using System.Threading;
using BexoTav;
using Xunit;

public class SpanTests
{
    const int BlockCount = 300, BlockSize = 640;

    [Fact]
    public void Blocks() { Test.Run(BlocksInPlace); }

    [Fact]
    public void ReadAndRefusals() { Test.Run(ReadRefusalsDispose); }

    static void BlocksInPlace()
    {
        using (Reader reader = new Reader(null))
        {
            Writer writer = new Writer();
            Thread writing = Test.Start(() =>
            {
                // Each block from the middle of a larger array.
                byte[] source = new byte[BlockSize + 9];
                for (int i = 0; i < BlockCount; i++)
                {
                    global::Blocks.Make(i, BlockSize).CopyTo(source, 5);
                    writer.Write(new ReadOnlySpan<byte>(source, 5, BlockSize));
                }
            });
            byte[] buffer = new byte[BlockSize + 20];
            int inPlace = 0, asData = 0, offsetsRight = 0;
            for (int i = 0; i < BlockCount; i++)
            {
                buffer.AsSpan().Fill(0xEE);
                ReadResult result = reader.Read2(buffer.AsSpan(7, BlockSize), Timeout.InfiniteTimeSpan);
                if (result.Outcome == Outcome.Data && result.Count == BlockSize && result.Skipped == 0)
                    asData++;
                if (result.StreamOffset == (long)i * BlockSize)
                    offsetsRight++;
                if (global::Blocks.At(buffer, 7, i, BlockSize) && global::Blocks.All(buffer, 0, 7, 0xEE) &&
                    global::Blocks.All(buffer, 7 + BlockSize, 13, 0xEE))
                    inPlace++;
            }
            Test.Join(writing, "the Writer thread");
            Test.Equal(BlockCount, asData, "blocks delivered as data through Read2(Span)");
            Test.Equal(BlockCount, offsetsRight, "at their stream offsets");
            Test.Equal(BlockCount, inPlace, "in their slice of the buffer, nothing around it touched");

            // Into memory on the stack; with no Writer, silence.
            writer.Write(global::Blocks.Make(7, 64).AsSpan());
            Span<byte> stack = stackalloc byte[64];
            ReadResult onStack = reader.Read2(stack, TimeSpan.Zero);
            Test.Equal(Outcome.Data, onStack.Outcome, "Read2 into stackalloc'd memory");
            Test.Check(stack.SequenceEqual(global::Blocks.Make(7, 64)), "its bytes");
            writer.Dispose();
            stack.Fill(0xAA);
            ReadResult silence = reader.Read2(stack, Timeout.InfiniteTimeSpan);
            Test.Equal(Outcome.SilenceNoWriter, silence.Outcome, "Read2(Span) with no Writer");
            Test.Check(stack.IndexOfAnyExcept((byte)0) < 0, "silence is zero bytes");

            // A Memory<byte> goes through its Span.
            using (Writer again = new Writer())
            {
                Memory<byte> memory = new byte[100];
                again.Write(global::Blocks.Make(8, 100));
                Test.Equal(100, reader.Read2(memory.Span, TimeSpan.Zero).Count, "Read2(memory.Span)");
                Test.Check(memory.Span.SequenceEqual(global::Blocks.Make(8, 100)), "into the Memory's bytes");
            }
        }
    }

    static void ReadRefusalsDispose()
    {
        RecordingLogger log = new RecordingLogger();
        Reader reader = new Reader(log.Log);
        Writer writer = new Writer();
        byte[] buffer = new byte[640];

        writer.Write(global::Blocks.Make(3, 100).AsSpan());
        Test.Equal(100, reader.Read(buffer.AsSpan(10)), "Read(Span) takes what is buffered");
        Test.Check(global::Blocks.At(buffer, 10, 3, 100), "the bytes Read(Span) took, at the slice");
        Test.Equal(0, reader.Read(buffer.AsSpan()), "Read(Span) with nothing buffered returns 0");

        // The library's refusals, with its codes and messages, as the array
        // overloads have them (RangeTests.Refusals): empty spans (also
        // default ones, which have no address) and a Read2 above the capacity.
        byte[] big = new byte[Ring.Capacity + 1];
        const string Bytes = "Invalid argument (bytes).";
        RangeTests.Expect(new[] {
            new RangeTests.Refusal { What = "Read of an empty span", Call = () => reader.Read(buffer.AsSpan(0, 0)),
                                     Code = NativeMethods.RefusalBytes, Message = Bytes },
            new RangeTests.Refusal { What = "Read2 of an empty span", Call = () => reader.Read2(Span<byte>.Empty, TimeSpan.Zero),
                                     Code = NativeMethods.RefusalBytes, Message = Bytes },
            new RangeTests.Refusal { What = "Read2 of a default span",
                                     Call = () => reader.Read2(default(Span<byte>), Timeout.InfiniteTimeSpan),
                                     Code = NativeMethods.RefusalBytes, Message = Bytes },
            new RangeTests.Refusal { What = "Read2 above the capacity",
                                     Call = () => reader.Read2(big.AsSpan(), Timeout.InfiniteTimeSpan),
                                     Code = NativeMethods.RefusalBytes, Message = Bytes },
        }, log);
        // A Write of an empty span stores nothing and is no refusal, as a
        // Write of 0 bytes from an array.
        Test.Equal(0, writer.Write(buffer.AsSpan(640)), "a Write of an empty span returns 0");
        Test.Equal(0, writer.Write(default(ReadOnlySpan<byte>)), "a Write of a default span returns 0");
        Test.Equal(0, Ring.GetStatus().Buffered, "and stores nothing");
        Test.Throws<ArgumentOutOfRangeException>(() => reader.Read2(buffer.AsSpan(), TimeSpan.FromMilliseconds(-2)),
                                                 "Read2(Span) with a negative time-out");

        // One Reader thread: a second call beside a waiting Read2(Span) is refused.
        Thread read2 = Test.Start(() => reader.Read2(new byte[640].AsSpan(), TimeSpan.FromSeconds(15)));
        Test.Check(Test.Eventually(() => (Ring.GetStatus().Flags & StatusFlags.Read2Waiting) != 0),
                   "a Read2(Span) waits");
        Test.Throws<InvalidOperationException>(() => reader.Read(buffer.AsSpan()), "Read(Span) beside it");
        // The Writer's stop ends it.
        writer.Dispose();
        Test.Join(read2, "the waiting Read2(Span), once the Writer stops");

        // A role stopped behind the wrapper's back: the library refuses, as
        // for the array overloads.
        using (Writer again = new Writer())
        {
            NativeMethods.Uninitialize(false);
            RangeTests.Expect(new[] {
                new RangeTests.Refusal { What = "Write(Span) with the Writer stopped",
                                         Call = () => again.Write(buffer.AsSpan(0, 10)),
                                         Code = NativeMethods.RefusalWriterNotStarted,
                                         Message = "TavRingBuffer not initialized by Writer." },
            }, log);
        }
        NativeMethods.Uninitialize(true);
        const string NoReader = "TavRingBuffer not initialized by Reader.";
        RangeTests.Expect(new[] {
            new RangeTests.Refusal { What = "Read(Span) with the Reader stopped", Call = () => reader.Read(buffer.AsSpan()),
                                     Code = NativeMethods.RefusalReaderNotStarted, Message = NoReader },
            new RangeTests.Refusal { What = "Read2(Span) with the Reader stopped",
                                     Call = () => reader.Read2(buffer.AsSpan(), Timeout.InfiniteTimeSpan),
                                     Code = NativeMethods.RefusalReaderNotStarted, Message = NoReader },
        }, log);

        writer.Dispose();
        reader.Dispose();
        Test.Throws<ObjectDisposedException>(() => writer.Write(buffer.AsSpan()), "Write(Span) after Dispose");
        Test.Throws<ObjectDisposedException>(() => reader.Read2(buffer.AsSpan(), TimeSpan.Zero),
                                             "Read2(Span) after Dispose");
        Test.Throws<ObjectDisposedException>(() => reader.Read(buffer.AsSpan()), "Read(Span) after Dispose");
        Test.Equal(StatusFlags.Storage, Ring.GetStatus().Flags, "both roles stopped");
    }
}
