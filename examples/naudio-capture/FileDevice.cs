// A capture device that plays a raw file at its real rate in 10 ms packets,
// for trying the app where there is no microphone (on Linux, say). It ends
// at the end of the file, as an unplugged device does.
using System;
using System.Diagnostics;
using System.IO;
using System.Threading;
using NAudio.Wave;

sealed class FileDevice : IWaveIn
{
    readonly string path;
    Thread? thread;
    volatile bool stopping;

    internal FileDevice(string path, WaveFormat format)
    {
        this.path = path;
        WaveFormat = format;
    }

    public WaveFormat WaveFormat { get; set; }
    public event EventHandler<WaveInEventArgs>? DataAvailable;
    public event EventHandler<StoppedEventArgs>? RecordingStopped;

    public void StartRecording()
    {
        thread = new Thread(Play) { Name = "FileDevice" };
        thread.Start();
    }

    public void StopRecording() { stopping = true; }

    public void Dispose() { stopping = true; }

    void Play()
    {
        int packet = WaveFormat.AverageBytesPerSecond / 100 / WaveFormat.BlockAlign * WaveFormat.BlockAlign;
        byte[] buffer = new byte[packet];
        Stopwatch clock = Stopwatch.StartNew();
        long sent = 0;
        using (FileStream file = File.OpenRead(path))
        {
            int count;
            while (!stopping && (count = file.Read(buffer, 0, packet)) > 0)
            {
                DataAvailable?.Invoke(this, new WaveInEventArgs(buffer, count));
                sent += count;
                long due = sent * 1000 / WaveFormat.AverageBytesPerSecond;
                int wait = (int)(due - clock.ElapsedMilliseconds);
                if (wait > 0)
                    Thread.Sleep(wait);
            }
        }
        RecordingStopped?.Invoke(this, new StoppedEventArgs());
    }
}
