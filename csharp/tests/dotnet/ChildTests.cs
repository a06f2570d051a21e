// What needs a process of its own, in a child process (Program.cs) with a
// deadline: the status before anything touched the ring, the exception of
// a folder without the library or with a file there that is no library for
// this process, a process that exits while a thread waits in Read2, which
// must end with its exit code instead of hanging, and a host's calls once
// the exit has stopped the roles.
using System;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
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
    static Child Run(string mode, string folder, TimeSpan deadline, params string[] arguments)
    {
        string dotnet = Environment.GetEnvironmentVariable("DOTNET_HOST_PATH");
        ProcessStartInfo start = new ProcessStartInfo(string.IsNullOrEmpty(dotnet) ? "dotnet" : dotnet);
        start.ArgumentList.Add(Path.Combine(folder, Path.GetFileName(Self)));
        start.ArgumentList.Add(mode);
        foreach (string argument in arguments)
            start.ArgumentList.Add(argument);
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

    static Child Expect(string mode, int code, string folder, params string[] arguments)
    {
        Child child = Run(mode, folder, TimeSpan.FromSeconds(30), arguments);
        Assert.True(child.ExitCode.HasValue, mode + ": still running after 30 s (killed); it printed:\n" + child.Output);
        Assert.True(code == child.ExitCode, mode + ": exit code " + child.ExitCode + ", not " + code + "; it printed:\n" +
                                            child.Output);
        return child;
    }

    static string Here { get { return Path.GetDirectoryName(Self); } }

    [Fact]
    public void StatusBeforeAnyCall() { Expect("before-any-call", 0, Here); }

    [Fact]
    public void ExitFromMainWhileRead2Waits() { Expect("exit-from-main", 3, Here); }

    [Fact]
    public void EnvironmentExitWhileRead2Waits() { Expect("exit-with-environment-exit", 5, Here); }

    // Under .NET too, the calls of a host still in its loop once the
    // runtime's shutdown has stopped the roles deliver nothing and raise
    // nothing, through the array and the Span overloads alike.
    [Fact]
    public void CallsAfterExit()
    {
        Child child = Expect("calls-at-exit", 0, Here);
        Assert.Contains("Read2: SilenceStopped SilenceStopped, Read2(Span): SilenceStopped, Read: 0, Read(Span): 0, " +
                            "DrainTo: 0, Write: 0, Write(Span): 0, flags: Storage",
                        child.Output);
    }

    // A copy of the program's folder without the package's native library
    // (and without its deps.json, which names it), with library, if not
    // null, as the library file where .NET looks for it.
    static string Folder(string name, string library)
    {
        string folder = Path.Combine(Path.GetTempPath(), "bexo-" + name + "-" + Guid.NewGuid().ToString("N"));
        Directory.CreateDirectory(folder);
        foreach (string file in Directory.GetFiles(Here))
            if (!file.EndsWith(".deps.json", StringComparison.Ordinal))
                File.Copy(file, Path.Combine(folder, Path.GetFileName(file)));
        Assert.False(File.Exists(Path.Combine(folder, "libBexoTavRingBuffer.so")));
        if (library != null)
            File.Copy(library, Path.Combine(folder, "libBexoTavRingBuffer.so"));
        return folder;
    }

    const string Needs = "and this process needs a Linux shared library (ELF) for 64-bit x86-64";

    // A file of another format where .NET finds the library: the first call
    // names it, says what it is and what the process needs; a library of the
    // right format whose dependency is missing: the loader's reason.
    [Theory]
    [InlineData("pe", "BadImageFormatException", "a Windows DLL for 32-bit x86, " + Needs)]
    [InlineData("text", "BadImageFormatException", "no library: it begins with bytes 2F-2F-20-42, " + Needs)]
    [InlineData("dependent", "DllNotFoundException",
                "a Linux shared library (ELF) for 64-bit x86-64, which the system's loader refuses: " +
                    "libBexoTavMissing.so: cannot open shared object file")]
    public void UnloadableLibrary(string kind, string type, string text)
    {
        Assert.True(RuntimeInformation.ProcessArchitecture == Architecture.X64, "the texts are those of x86-64");
        string made = Path.Combine(Path.GetTempPath(), "bexo-library-" + Guid.NewGuid().ToString("N"));
        Directory.CreateDirectory(made);
        string folder = null;
        try
        {
            string library = Path.Combine(made, "library");
            if (kind == "pe")
                File.Copy(typeof(BexoTav.Reader).Assembly.Location, library);  // a .NET assembly is a PE file
            else if (kind == "text")
                File.WriteAllText(library, "// BexoTav: no library\n");
            else
            {
                File.WriteAllText(Path.Combine(made, "missing.c"), "int BexoTavMissing(void) { return 0; }\n");
                File.WriteAllText(Path.Combine(made, "dependent.c"),
                                  "int BexoTavMissing(void); int TavGetVersion(void) { return BexoTavMissing(); }\n");
                Compile(made, "-o", "libBexoTavMissing.so", "missing.c");
                Compile(made, "-o", "library", "dependent.c", "-L.", "-lBexoTavMissing");
            }
            folder = Folder("unloadable-" + kind, library);
            Expect("unloadable-library", 0, folder, type, text);
        }
        finally
        {
            Directory.Delete(made, true);
            if (folder != null)
                Directory.Delete(folder, true);
        }
    }

    static void Compile(string folder, params string[] arguments)
    {
        ProcessStartInfo start = new ProcessStartInfo("cc");
        start.ArgumentList.Add("-shared");
        start.ArgumentList.Add("-fPIC");
        foreach (string argument in arguments)
            start.ArgumentList.Add(argument);
        start.WorkingDirectory = folder;
        start.UseShellExecute = false;
        using (Process cc = Process.Start(start))
        {
            Assert.True(cc.WaitForExit(60000), "cc ends within 60 s");
            Assert.True(cc.ExitCode == 0, "cc " + string.Join(" ", arguments) + " succeeds");
        }
    }

    // The program's folder without the package's native library: the first
    // call says what is missing.
    [Fact]
    public void WithoutTheLibrary()
    {
        string folder = Folder("without-library", null);
        try
        {
            Expect("without-library", 0, folder);
        }
        finally
        {
            Directory.Delete(folder, true);
        }
    }
}
