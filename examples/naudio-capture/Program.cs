// naudio-capture: records a capture device into a WAV file through
// BexoTavRingBuffer, as a .NET capture app does.
//
//   naudio-capture [--device NAME] [--duration SECONDS] [--rate HZ] [--channels N] OUTPUT.wav
//   naudio-capture --list-devices
//   naudio-capture --file-device RAW [--duration SECONDS] [--rate HZ] [--channels N] OUTPUT.wav
//
// --device takes the active capture endpoint whose friendly name holds NAME
// (the default endpoint without it), in WASAPI shared mode, 16-bit PCM at
// --rate (16000) and --channels (1). --file-device plays a raw file of that
// format instead, at its real rate. It records until Ctrl-C, --duration
// seconds of audio, or the device's end; exit code 0, 1 when the device
// cannot be opened, 2 for bad arguments.
using System;
using System.Globalization;
using System.Runtime.Versioning;
using NAudio.CoreAudioApi;
using NAudio.Wave;

static class Program
{
    static int Main(string[] args)
    {
        string? deviceName = null, file = null, output = null;
        double duration = 0;
        int rate = 16000, channels = 1;
        try
        {
            for (int i = 0; i < args.Length; i++)
            {
                switch (args[i])
                {
                    case "--list-devices":
                        return ListDevices();
                    case "--device": deviceName = args[++i]; break;
                    case "--file-device": file = args[++i]; break;
                    case "--duration": duration = double.Parse(args[++i], CultureInfo.InvariantCulture); break;
                    case "--rate": rate = int.Parse(args[++i], CultureInfo.InvariantCulture); break;
                    case "--channels": channels = int.Parse(args[++i], CultureInfo.InvariantCulture); break;
                    default:
                        if (args[i].StartsWith("-", StringComparison.Ordinal) || output != null)
                            throw new ArgumentException("unknown argument " + args[i]);
                        output = args[i];
                        break;
                }
            }
            if (output == null)
                throw new ArgumentException("no OUTPUT.wav");
        }
        catch (Exception e) when (e is ArgumentException || e is FormatException || e is IndexOutOfRangeException)
        {
            Console.Error.WriteLine("naudio-capture: " + e.Message + " (see the first lines of Program.cs)");
            return 2;
        }

        WaveFormat format = new WaveFormat(rate, 16, channels);
        IWaveIn device;
        string name;
        try
        {
            if (file != null)
            {
                device = new FileDevice(file, format);
                name = "file " + file;
            }
            else if (OperatingSystem.IsWindows())
            {
                device = Wasapi(deviceName, format, out name);
            }
            else
            {
                throw new PlatformNotSupportedException("WASAPI is Windows' (--file-device plays a file instead)");
            }
        }
        catch (Exception e)
        {
            Console.Error.WriteLine("naudio-capture: cannot open the device: " + e.Message);
            return 1;
        }

        Recorder recorder = new Recorder(device, output, (long)(duration * format.AverageBytesPerSecond) /
                                                             format.BlockAlign * format.BlockAlign);
        Console.CancelKeyPress += (sender, e) =>
        {
            // The first one: the main thread stops in order and writes the
            // file whole. A second one ends the process at once.
            e.Cancel = !recorder.Stopping;
            recorder.Stop();
        };
        Console.WriteLine("naudio-capture: " + name + " -> " + output + " (" + format + ")");
        recorder.Run();
        device.Dispose();
        Console.WriteLine("  ended      " + recorder.Ended);
        Console.WriteLine("  delivered  " + recorder.Delivered + " bytes by the device");
        Console.WriteLine("  recorded   " + recorder.Recorded + " bytes");
        return 0;
    }

    [SupportedOSPlatform("windows")]
    static IWaveIn Wasapi(string? deviceName, WaveFormat format, out string name)
    {
        MMDevice endpoint = Find(deviceName);
        name = endpoint.FriendlyName;
        // Event-driven, with a 20 ms buffer, in the format asked: WASAPI's
        // engine converts. (NAudio 3 also has WasapiRecorder; WasapiCapture
        // with its DataAvailable event is what most NAudio apps use.)
#pragma warning disable CS0618
        return new WasapiCapture(endpoint, true, 20) { WaveFormat = format };
#pragma warning restore CS0618
    }

    static int ListDevices()
    {
        if (!OperatingSystem.IsWindows())
        {
            Console.Error.WriteLine("naudio-capture: --list-devices lists WASAPI's devices, on Windows only");
            return 1;
        }
        using (MMDeviceEnumerator devices = new MMDeviceEnumerator())
            foreach (MMDevice device in devices.EnumerateAudioEndPoints(DataFlow.Capture, DeviceState.Active))
                Console.WriteLine(device.FriendlyName);
        return 0;
    }

    [SupportedOSPlatform("windows")]
    static MMDevice Find(string? name)
    {
        MMDeviceEnumerator devices = new MMDeviceEnumerator();
        if (name == null)
            return devices.GetDefaultAudioEndpoint(DataFlow.Capture, Role.Console);
        foreach (MMDevice device in devices.EnumerateAudioEndPoints(DataFlow.Capture, DeviceState.Active))
            if (device.FriendlyName.Contains(name, StringComparison.Ordinal))
                return device;
        throw new ArgumentException("no active capture device's name holds '" + name + "'");
    }
}
