// The test assembly is also the program of the child processes that
// ChildTests starts (`dotnet BexoTav.Tests.dll MODE [ARG...]`): what needs a
// process of its own. It prints what failed and exits 1, or exits with the
// mode's code.
using System;
using System.IO;
using BexoTav;

static class Program
{
    static int Main(string[] args)
    {
        switch (args.Length >= 1 ? args[0] : "")
        {
            case "before-any-call":
                return Checks(StatusTests.BeforeAnyCall);
            case "without-library":
                return Checks(LoadingTests.WithoutLibrary);
            case "unloadable-library":
                // TYPE TEXT, as LoadingTests.Unloadable takes them.
                if (args.Length != 3)
                    break;
                return Checks(() => LoadingTests.Unloadable(args[1], args[2]));
            case "exit-from-main":
                // Main returns while a background thread waits in Read2: 3.
                return ExitTests.Child("return");
            case "exit-with-environment-exit":
                // Environment.Exit(5) while a foreground thread waits in Read2.
                return ExitTests.Child("exit");
            case "calls-at-exit":
                CallsAtExit();
                return 0;
        }
        Console.Error.WriteLine("usage: BexoTav.Tests MODE [ARG...] (see ChildTests.cs)");
        return 2;
    }

    static int Checks(Action body)
    {
        try
        {
            Test.Run(body);
            return 0;
        }
        catch (Exception e)
        {
            Console.WriteLine(e.Message);
            return 1;
        }
    }

    // A host's calls from a ProcessExit handler of its own, which runs after
    // the wrapper's (subscribed at the first role's start) has stopped the
    // roles: what each overload returns or raises, on one line.
    static void CallsAtExit()
    {
        Reader reader = new Reader(null);
        Writer writer = new Writer();
        AppDomain.CurrentDomain.ProcessExit += (sender, e) =>
        {
            byte[] buffer = new byte[640];
            Console.WriteLine(string.Join(", ", new[] {
                "Read2: " + Result(() => reader.Read2(buffer, 0, 640, TimeSpan.Zero).Outcome + " " +
                                         reader.Read2(buffer, 0, 640, System.Threading.Timeout.InfiniteTimeSpan).Outcome),
                "Read2(Span): " + Result(() => reader.Read2(buffer.AsSpan(), TimeSpan.Zero).Outcome.ToString()),
                "Read: " + Result(() => reader.Read(buffer, 0, 640).ToString()),
                "Read(Span): " + Result(() => reader.Read(buffer.AsSpan()).ToString()),
                "DrainTo: " + Result(() => reader.DrainTo(new MemoryStream()).ToString()),
                "Write: " + Result(() => writer.Write(buffer, 0, 640).ToString()),
                "Write(Span): " + Result(() => writer.Write(buffer.AsSpan()).ToString()),
                "flags: " + Result(() => Ring.GetStatus().Flags.ToString()),
            }));
            Console.Out.Flush();
        };
    }

    static string Result(Func<string> call)
    {
        try
        {
            return call();
        }
        catch (Exception e)
        {
            return e.GetType().Name;
        }
    }
}
