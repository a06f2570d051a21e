// The capture itself, whatever the device: its DataAvailable callback is the
// Writer, a thread of its own is the Reader and writes the WAV file.
//
// The order of the stop is what keeps every byte and never throws in the
// device's thread: the device first (after RecordingStopped no callback
// writes any more), then the Writer (a Read2 that waits returns), then the
// Reader drains with Read what is left, less than a block, which Read2 would
// not return now that no Writer is started (it returns silence instead).
using System;
using System.Threading;
using BexoTav;
using NAudio.Wave;

sealed class Recorder
{
    readonly IWaveIn device;
    readonly string output;
    readonly long durationBytes;  // 0: until Ctrl-C or the device stops
    readonly ManualResetEventSlim stop = new ManualResetEventSlim();
    readonly ManualResetEventSlim deviceStopped = new ManualResetEventSlim();
    Writer? writer;
    long delivered, recorded;
    volatile bool writerStopped;
    string ended = "Ctrl-C";

    internal Recorder(IWaveIn device, string output, long durationBytes)
    {
        this.device = device;
        this.output = output;
        this.durationBytes = durationBytes;
    }

    internal long Delivered { get { return Interlocked.Read(ref delivered); } }
    internal long Recorded { get { return Interlocked.Read(ref recorded); } }
    internal string Ended { get { return ended; } }

    // Ctrl-C, from the console's handler.
    internal void Stop() { stop.Set(); }
    internal bool Stopping { get { return stop.IsSet; } }

    internal void Run()
    {
        WaveFormat format = device.WaveFormat;
        // 20 ms blocks, whole frames.
        int block = Math.Max(format.BlockAlign, format.AverageBytesPerSecond / 50 / format.BlockAlign * format.BlockAlign);
        using (Reader reader = new Reader(null))  // the Reader first: it starts the stream
        using (WaveFileWriter wav = new WaveFileWriter(output, format))
        {
            writer = new Writer();
            Thread reading = new Thread(() => Read(reader, wav, block)) { Name = "Reader" };
            reading.Start();
            device.DataAvailable += OnData;
            device.RecordingStopped += OnStopped;
            device.StartRecording();
            stop.Wait();

            device.StopRecording();
            if (!deviceStopped.Wait(TimeSpan.FromSeconds(5)))
                Console.Error.WriteLine("naudio-capture: the device did not stop within 5 s");
            writer.Dispose();
            writerStopped = true;
            reading.Join();
        }
    }

    void OnData(object? sender, WaveInEventArgs e)
    {
        if (stop.IsSet || e.BytesRecorded == 0)
            return;
        int count = e.BytesRecorded;
        if (durationBytes > 0)
            count = (int)Math.Min(count, durationBytes - delivered);
        writer!.Write(e.Buffer, 0, count);
        if (Interlocked.Add(ref delivered, count) >= durationBytes && durationBytes > 0)
        {
            ended = "--duration reached";
            stop.Set();
        }
    }

    void OnStopped(object? sender, StoppedEventArgs e)
    {
        if (!stop.IsSet)
            ended = e.Exception != null ? "the device failed: " + e.Exception.Message : "the device stopped";
        deviceStopped.Set();
        stop.Set();
    }

    void Read(Reader reader, WaveFileWriter wav, int block)
    {
        byte[] buffer = new byte[block];
        DateTime flushed = DateTime.UtcNow;
        while (true)
        {
            ReadResult result = reader.Read2(buffer, 0, block, TimeSpan.FromMilliseconds(200));
            if (result.Outcome == Outcome.Data)
            {
                Save(wav, buffer, result.Count);
                // What is recorded survives a kill: the header counts it.
                if (DateTime.UtcNow - flushed > TimeSpan.FromSeconds(1))
                {
                    wav.Flush();
                    flushed = DateTime.UtcNow;
                }
            }
            else if (result.Outcome != Outcome.TimedOut || writerStopped)
            {
                // The Writer stopped (silence, not recorded): the rest.
                int count;
                while ((count = reader.Read(buffer, 0, block)) > 0)
                    Save(wav, buffer, count);
                return;
            }
        }
    }

    void Save(WaveFileWriter wav, byte[] buffer, int count)
    {
        wav.Write(buffer, 0, count);
        Interlocked.Add(ref recorded, count);
    }
}
