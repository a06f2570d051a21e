// The harness of the shared cases (../*.cs) under xunit: the same calls as
// the Mono stage's harness (Check, Equal, Throws, Start, Join, Eventually),
// with Run in place of its Group: it runs one group of checks on a thread
// of its own with a deadline and fails the xunit test with every failed
// check.
using System;
using System.Collections.Generic;
using System.Threading;
using Xunit.Sdk;

static class Test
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
        Exception error = null;
        Thread thread = new Thread(() =>
        {
            try
            {
                body();
            }
            catch (Exception e)
            {
                error = e;
            }
        });
        thread.IsBackground = true;
        thread.Start();
        // A thread stuck in the library cannot be stopped from here; being a
        // background thread, it does not hold the test process up.
        if (!thread.Join(TimeSpan.FromSeconds(60)))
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

    internal static void Equal<T>(T expected, T actual, string what)
    {
        bool ok = EqualityComparer<T>.Default.Equals(expected, actual);
        Check(ok, ok ? what : what + ": expected " + expected + ", got " + actual);
    }

    internal static TException Throws<TException>(Action action, string what) where TException : Exception
    {
        try
        {
            action();
        }
        catch (TException e)
        {
            Check(true, what);
            return e;
        }
        catch (Exception e)
        {
            Check(false, what + ": threw " + e.GetType().Name + " (" + e.Message + "), not " + typeof(TException).Name);
            return null;
        }
        Check(false, what + ": threw nothing, not " + typeof(TException).Name);
        return null;
    }

    // A thread for the other role, joined with a deadline.
    internal static Thread Start(Action body)
    {
        Thread thread = new Thread(() => body());
        thread.IsBackground = true;
        thread.Start();
        return thread;
    }

    internal static void Join(Thread thread, string what)
    {
        Check(thread.Join(TimeSpan.FromSeconds(20)), what + " ends within 20 s");
    }

    // Waits until condition holds, polling; false after the deadline.
    internal static bool Eventually(Func<bool> condition)
    {
        DateTime deadline = DateTime.UtcNow + TimeSpan.FromSeconds(10);
        while (!condition())
        {
            if (DateTime.UtcNow > deadline)
                return false;
            Thread.Sleep(1);
        }
        return true;
    }
}
