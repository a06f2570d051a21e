// AppDomains: one unloaded with its Reader started (a thread of it waiting
// in Read2) stops the role and lets its logger go, so the next Write in
// another domain does not call into the unloaded one; the one Reader and the
// one Writer of the process are refused a second time from another domain,
// and the first goes on as it was.
using System;
using System.Threading;
using BexoTav;

// Made in a child domain; its calls run there.
public sealed class DomainHost : MarshalByRefObject
{
    Reader reader;
    Thread waiting;

    public void StartReader(bool wait)
    {
        reader = new Reader((level, module, message, className, function, line) => {});
        if (!wait)
            return;
        Reader started = reader;
        waiting = new Thread(() =>
        {
            byte[] buffer = new byte[640];
            while (true)
                started.Read2(buffer, 0, buffer.Length, Timeout.InfiniteTimeSpan);
        });
        waiting.IsBackground = true;
        waiting.Start();
    }

    // Once the wrapper has stopped the roles at the unload (its handler
    // came first), what the host's calls on them do, told to recorder.
    public void CallAtUnload(Recorder recorder)
    {
        reader = new Reader(null);
        Writer writer = new Writer();
        Reader started = reader;
        AppDomain.CurrentDomain.DomainUnload += (sender, e) =>
        {
            byte[] buffer = new byte[640];
            recorder.Add("Read2: " + Result(() => started.Read2(buffer, 0, 640, TimeSpan.Zero).Outcome + " " +
                                                  started.Read2(buffer, 0, 640, Timeout.InfiniteTimeSpan).Outcome));
            recorder.Add("Read: " + Result(() => started.Read(buffer, 0, 640).ToString()));
            recorder.Add("DrainTo: " + Result(() => started.DrainTo(new System.IO.MemoryStream()).ToString()));
            recorder.Add("Write: " + Result(() => writer.Write(buffer, 0, 640).ToString()));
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

    // The exception's type and message, or "" when the start succeeded.
    public string TryStart(bool isReader)
    {
        try
        {
            if (isReader)
                new Reader(null).Dispose();
            else
                new Writer().Dispose();
            return "";
        }
        catch (Exception e)
        {
            return e.GetType().Name + ": " + e.Message;
        }
    }
}

// In the test's domain: what calls in another domain returned or raised.
public sealed class Recorder : MarshalByRefObject
{
    readonly System.Collections.Generic.List<string> heard = new System.Collections.Generic.List<string>();

    public void Add(string result)
    {
        lock (heard)
            heard.Add(result);
    }

    public string Heard
    {
        get
        {
            lock (heard)
                return string.Join(", ", heard);
        }
    }
}

static class DomainTests
{
    static bool Waiting()
    {
        return (Ring.GetStatus().Flags & StatusFlags.Read2Waiting) != 0;
    }

    static DomainHost Host(AppDomain domain)
    {
        return (DomainHost)domain.CreateInstanceAndUnwrap(typeof(DomainHost).Assembly.FullName,
                                                           typeof(DomainHost).FullName);
    }

    static void Unload(AppDomain domain, string what)
    {
        Exception error = null;
        Thread unloading = Test.Start(() =>
        {
            try
            {
                AppDomain.Unload(domain);
            }
            catch (Exception e)
            {
                error = e;
            }
        });
        Test.Join(unloading, what);
        Test.Check(error == null, what + " succeeds" + (error == null ? "" : ": " + error));
    }

    internal static void UnloadedWithReader()
    {
        using (Writer writer = new Writer())
        {
            foreach (bool wait in new[] { false, true })
            {
                string what = wait ? "with a Read2 waiting" : "with its Reader idle";
                AppDomain domain = AppDomain.CreateDomain("reader " + (wait ? "waiting" : "idle"));
                Host(domain).StartReader(wait);
                Test.Check(!wait || Test.Eventually(Waiting), "the other domain's Read2 waits");
                Unload(domain, "an unload " + what);
                Test.Equal(StatusFlags.None, Ring.GetStatus().Flags & (StatusFlags.ReaderStarted | StatusFlags.Read2Waiting),
                           "an unload " + what + " stops the Reader");
                // With the Reader's logger of the unloaded domain still stored,
                // this Write would call into it.
                Test.Equal(640, writer.Write(Blocks.Make(1, 640), 0, 640), "a Write after an unload " + what);
            }
            // The role is free again, here.
            using (Reader reader = new Reader(null))
            {
                writer.Write(Blocks.Make(2, 640), 0, 640);
                byte[] buffer = new byte[640];
                Test.Equal(Outcome.Data, reader.Read2(buffer, 0, 640, TimeSpan.FromSeconds(15)).Outcome,
                           "a Reader after the unloads");
                Test.Check(Blocks.At(buffer, 0, 2, 640), "its block");
            }
        }
    }

    // The calls of a host thread still in its loop when the roles are
    // stopped at the unload: nothing delivered, nothing raised.
    internal static void CallsAfterTheStop()
    {
        AppDomain domain = AppDomain.CreateDomain("calls at unload");
        Recorder recorder = new Recorder();
        Host(domain).CallAtUnload(recorder);
        Unload(domain, "the unload");
        Test.Equal("Read2: SilenceStopped SilenceStopped, Read: 0, DrainTo: 0, Write: 0", recorder.Heard,
                   "the calls after the stop at the unload");
        Test.Equal(StatusFlags.Storage, Ring.GetStatus().Flags, "both roles stopped");
    }

    internal static void SecondRoleAcrossDomains()
    {
        AppDomain domain = AppDomain.CreateDomain("second roles");
        try
        {
            DomainHost host = Host(domain);
            using (Reader reader = new Reader(null))
            using (Writer writer = new Writer())
            {
                foreach (bool isReader in new[] { true, false })
                {
                    string name = isReader ? "Reader" : "Writer";
                    string refused = host.TryStart(isReader);
                    Test.Check(refused.StartsWith("InvalidOperationException: A " + name + " is already started in " +
                                                      "this process (by another AppDomain",
                                                  StringComparison.Ordinal),
                               "a second " + name + " from another domain is refused: " + refused);
                    Test.Check(refused.Contains("dispose it before starting another"), "the refusal says what to do");
                }
                Test.Equal(StatusFlags.ReaderStarted | StatusFlags.WriterStarted | StatusFlags.Storage,
                           Ring.GetStatus().Flags, "the first roles stay started");
                writer.Write(Blocks.Make(4, 640), 0, 640);
                byte[] buffer = new byte[640];
                ReadResult result = reader.Read2(buffer, 0, 640, TimeSpan.FromSeconds(15));
                Test.Check(result.Outcome == Outcome.Data && Blocks.At(buffer, 0, 4, 640),
                           "the first Reader goes on after the refusals");
            }
            Test.Equal("", host.TryStart(true), "the other domain's Reader, once the first is disposed");
            Test.Equal("", host.TryStart(false), "the other domain's Writer, once the first is disposed");
        }
        finally
        {
            Unload(domain, "the unload of the other domain");
        }
    }
}
