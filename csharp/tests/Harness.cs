// A small harness: each group of checks runs on a thread of its own with a
// deadline and prints "csharp.<group>: N passed, M failed", the line
// scripts/test counts. The checks built on Check are in Checks.cs, which the
// .NET stage's harness (dotnet/Harness.cs) shares.
using System;
using System.Collections.Generic;
using System.Threading;

static partial class Test
{
    static string group;
    static int passed, failed;
    internal static int Failures;

    internal static void Group(string name, Action body)
    {
        group = name;
        passed = failed = 0;
        Exception error;
        if (!RunWithDeadline(body, out error))
        {
            Check(false, "finishes within 60 s");
            Console.WriteLine("csharp.{0}: {1} passed, {2} failed", name, passed, failed);
            Console.Out.Flush();
            // A thread stuck in the library cannot be stopped from here.
            Environment.Exit(1);
        }
        if (error != null)
            Check(false, "runs to its end, but threw " + error);
        Console.WriteLine("csharp.{0}: {1} passed, {2} failed", name, passed, failed);
        Failures += failed;
    }

    internal static void Check(bool ok, string what)
    {
        if (ok)
        {
            passed++;
            return;
        }
        failed++;
        Console.WriteLine("FAILED: {0}: {1}", group, what);
    }
}
