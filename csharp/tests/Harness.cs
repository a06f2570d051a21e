// A small harness: each group of checks runs on a thread of its own with a
// deadline and prints "csharp.<group>: N passed, M failed", the line
// scripts/test counts.
using System;
using System.Collections.Generic;
using System.Threading;

static class Test
{
    static string group;
    static int passed, failed;
    internal static int Failures;

    internal static void Group(string name, Action body)
    {
        group = name;
        passed = failed = 0;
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
        if (!thread.Join(TimeSpan.FromSeconds(60)))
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
            Check(false, what + ": threw " + e.GetType().Name + " (" + e.Message + "), not " +
                             typeof(TException).Name);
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
