// The checks that both harnesses share, over the Check of each: the Mono
// stage's (Harness.cs) and the .NET stage's (dotnet/Harness.cs).
using System;
using System.Collections.Generic;
using System.Threading;

static partial class Test
{
    // Runs a group's body on a background thread of its own; false when it
    // has not ended within 60 s, else error is what it threw, if anything.
    internal static bool RunWithDeadline(Action body, out Exception error)
    {
        Exception thrown = null;
        Thread thread = new Thread(() =>
        {
            try
            {
                body();
            }
            catch (Exception e)
            {
                thrown = e;
            }
        });
        thread.IsBackground = true;
        thread.Start();
        bool ended = thread.Join(TimeSpan.FromSeconds(60));
        error = thrown;
        return ended;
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
