// The test assembly is also the program of the child processes that
// ChildTests starts (`dotnet BexoTav.Tests.dll MODE`): what needs a process
// of its own. It prints what failed and exits 1, or exits with the mode's
// code.
using System;
using System.Threading;
using BexoTav;

static class Program
{
    static int Main(string[] args)
    {
        switch (args.Length == 1 ? args[0] : "")
        {
            case "before-any-call":
                return Checks(StatusTests.BeforeAnyCall);
            case "without-library":
                return Checks(LoadingTests.WithoutLibrary);
            case "exit-from-main":
                // Main returns while a background thread waits in Read2.
                Wait(true);
                return 3;
            case "exit-with-environment-exit":
                // Environment.Exit while a foreground thread waits in Read2.
                Wait(false);
                Environment.Exit(5);
                return 1;
            default:
                Console.Error.WriteLine("usage: BexoTav.Tests MODE (see ChildTests.cs)");
                return 2;
        }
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

    // Starts both roles and a thread whose Read2 waits with no time-out;
    // returns once it waits. The roles are never disposed.
    static void Wait(bool background)
    {
        Reader reader = new Reader(null);
        new Writer();
        Thread waiting = new Thread(() => reader.Read2(new byte[640], 0, 640, Timeout.InfiniteTimeSpan));
        waiting.IsBackground = background;
        waiting.Start();
        while ((Ring.GetStatus().Flags & StatusFlags.Read2Waiting) == 0)
            Thread.Sleep(1);
        Console.WriteLine("a Read2 waits");
        Console.Out.Flush();
    }
}
