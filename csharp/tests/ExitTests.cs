// A process exits promptly, with its own exit code, while a thread waits in
// Read2: Main returning with a background thread waiting, Environment.Exit
// with a foreground one. Each runs as a child process of this host, under
// the same runtime, with a deadline.
using System;
using System.Diagnostics;
using System.IO;
using System.Threading;
using BexoTav;

static class ExitTests
{
    sealed class Case
    {
        internal string Mode;
        internal int ExitCode;
        internal string What;
    }

    static readonly Case[] Cases =
    {
        new Case { Mode = "return", ExitCode = 3, What = "Main returns with a background thread waiting in Read2" },
        new Case { Mode = "exit", ExitCode = 5, What = "Environment.Exit(5) with a foreground thread waiting in Read2" },
    };

    internal static void WhileWaiting()
    {
        foreach (Case c in Cases)
        {
            Stopwatch clock = Stopwatch.StartNew();
            int? code = RunChild("--exit-while-waiting " + c.Mode, TimeSpan.FromSeconds(20));
            Test.Check(code.HasValue, c.What + ": exits within 20 s");
            if (code.HasValue)
                Test.Equal(c.ExitCode, code.Value, c.What + ": its exit code (" + clock.ElapsedMilliseconds + " ms)");
        }
    }

    // The child: both roles started, a logger that hears everything, a
    // thread waiting in Read2 for data that never comes; then Main returns
    // or the process exits.
    internal static int Child(string mode)
    {
        int heard = 0;
        Reader reader = new Reader((level, module, message, className, function, line) =>
        {
            Interlocked.Increment(ref heard);
        });
        new Writer();
        Thread waiting = new Thread(() =>
        {
            byte[] buffer = new byte[640];
            while (true)
                reader.Read2(buffer, 0, buffer.Length, Timeout.InfiniteTimeSpan);
        });
        waiting.IsBackground = mode == "return";
        waiting.Start();
        if (!Test.Eventually(() => (Ring.GetStatus().Flags & StatusFlags.Read2Waiting) != 0))
            return 2;
        if (mode == "exit")
            Environment.Exit(5);
        return 3;
    }

    // Runs this host again with arguments, under the runtime that runs this
    // one (mono); null when it is still running at the deadline (then killed).
    static int? RunChild(string arguments, TimeSpan deadline)
    {
        string host = typeof(ExitTests).Assembly.Location;
        string runtime = Process.GetCurrentProcess().MainModule.FileName;
        ProcessStartInfo start = new ProcessStartInfo(runtime, "\"" + host + "\" " + arguments);
        start.UseShellExecute = false;
        start.WorkingDirectory = Path.GetDirectoryName(host);
        using (Process child = Process.Start(start))
        {
            if (child.WaitForExit((int)deadline.TotalMilliseconds))
                return child.ExitCode;
            child.Kill();
            child.WaitForExit();
            return null;
        }
    }
}
