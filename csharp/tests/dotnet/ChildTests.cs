// What needs a process of its own, in a child process (Program.cs) with a
// deadline: the status before anything touched the ring, the exception of
// a folder without the library, and a process that exits while a thread
// waits in Read2, which must end with its exit code instead of hanging.
using System;
using System.Diagnostics;
using System.IO;
using Xunit;

public class ChildTests
{
    static readonly string Self = typeof(ChildTests).Assembly.Location;

    sealed class Child
    {
        internal int? ExitCode;
        internal string Output;
    }

    // Runs this assembly as a program in folder with MODE; null when it did
    // not end within the deadline (it is then killed).
    static Child Run(string mode, string folder, TimeSpan deadline)
    {
        string dotnet = Environment.GetEnvironmentVariable("DOTNET_HOST_PATH");
        ProcessStartInfo start = new ProcessStartInfo(string.IsNullOrEmpty(dotnet) ? "dotnet" : dotnet);
        start.ArgumentList.Add(Path.Combine(folder, Path.GetFileName(Self)));
        start.ArgumentList.Add(mode);
        start.WorkingDirectory = folder;
        start.RedirectStandardOutput = true;
        start.RedirectStandardError = true;
        start.UseShellExecute = false;
        using (Process process = Process.Start(start))
        {
            var output = process.StandardOutput.ReadToEndAsync();
            var errors = process.StandardError.ReadToEndAsync();
            Child child = new Child();
            if (process.WaitForExit((int)deadline.TotalMilliseconds))
            {
                process.WaitForExit();
                child.ExitCode = process.ExitCode;
            }
            else
            {
                process.Kill(true);
                process.WaitForExit();
            }
            child.Output = output.Result + errors.Result;
            return child;
        }
    }

    static void Expect(string mode, int code, string folder)
    {
        Child child = Run(mode, folder, TimeSpan.FromSeconds(30));
        Assert.True(child.ExitCode.HasValue, mode + ": still running after 30 s (killed); it printed:\n" + child.Output);
        Assert.True(code == child.ExitCode, mode + ": exit code " + child.ExitCode + ", not " + code + "; it printed:\n" +
                                            child.Output);
    }

    static string Here { get { return Path.GetDirectoryName(Self); } }

    [Fact]
    public void StatusBeforeAnyCall() { Expect("before-any-call", 0, Here); }

    [Fact]
    public void ExitFromMainWhileRead2Waits() { Expect("exit-from-main", 3, Here); }

    [Fact]
    public void EnvironmentExitWhileRead2Waits() { Expect("exit-with-environment-exit", 5, Here); }

    // The program's folder without the package's native library (and
    // without its deps.json, which names it): the first call says what is
    // missing.
    [Fact]
    public void WithoutTheLibrary()
    {
        string folder = Path.Combine(Path.GetTempPath(), "bexo-without-library-" + Guid.NewGuid().ToString("N"));
        Directory.CreateDirectory(folder);
        try
        {
            foreach (string file in Directory.GetFiles(Here))
                if (!file.EndsWith(".deps.json", StringComparison.Ordinal))
                    File.Copy(file, Path.Combine(folder, Path.GetFileName(file)));
            Assert.False(File.Exists(Path.Combine(folder, "libBexoTavRingBuffer.so")));
            Expect("without-library", 0, folder);
        }
        finally
        {
            Directory.Delete(folder, true);
        }
    }
}
