// The harness of the shared cases (../*.cs) under xunit: the same calls as
// the Mono stage's harness (Check here; Equal, Throws, Start, Join and
// Eventually from ../Checks.cs, which both share), with Run in place of its
// Group: it runs one group of checks on a thread of its own with a
// deadline and fails the xunit test with every failed check.
using System;
using System.Collections.Generic;
using System.Threading;
using Xunit.Sdk;

static partial class Test
{
    static readonly List<string> failures = new List<string>();
    static int passed;

    internal static void Run(Action body)
    {
        lock (failures)
        {
            failures.Clear();
            passed = 0;
        }
        // A thread stuck in the library cannot be stopped from here; being a
        // background thread, it does not hold the test process up.
        Exception error;
        if (!RunWithDeadline(body, out error))
            Check(false, "finishes within 60 s");
        else if (error != null)
            Check(false, "runs to its end, but threw " + error);
        lock (failures)
        {
            if (failures.Count > 0)
                throw new XunitException(failures.Count + " of " + (failures.Count + passed) + " checks failed:\n" +
                                         string.Join("\n", failures));
            if (passed == 0)
                throw new XunitException("no check ran");
        }
    }

    internal static void Check(bool ok, string what)
    {
        lock (failures)
        {
            if (ok)
                passed++;
            else
                failures.Add("FAILED: " + what);
        }
    }
}
