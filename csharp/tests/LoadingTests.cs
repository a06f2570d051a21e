// A folder without the library: the first call says what is missing and
// where to put it, instead of the runtime's bare DllNotFoundException. A
// folder whose library file is no library for this process: the first call
// names the file, what it is and what the process needs.
using System;
using BexoTav;

static class LoadingTests
{
    // .NET (the NuGet package's net8.0 assembly) looks for another name.
#if NET
    const string Expected = "libBexoTavRingBuffer.so was not found: reference the NuGet package BexoTav";
    internal const string FileName = "libBexoTavRingBuffer.so";
#else
    const string Expected = "libBexoTavRingBuffer.so.1 was not found: put it beside BexoTav.dll";
    internal const string FileName = "libBexoTavRingBuffer.so.1";
#endif

    internal static void WithoutLibrary()
    {
        DllNotFoundException e = Test.Throws<DllNotFoundException>(() => new Reader(null), "a Reader without the library");
        if (e != null)
            Test.Check(e.Message.StartsWith(Expected, StringComparison.Ordinal),
                       "the exception says what to do: " + e.Message);
        Test.Throws<DllNotFoundException>(() => Ring.GetStatus(), "Ring.GetStatus without the library");
    }

    // expected: the exception's type, then what it says of the file.
    internal static void Unloadable(string type, string expected)
    {
        foreach (Action call in new Action[] { () => new Reader(null), () => Ring.GetStatus() })
        {
            Exception e = null;
            try
            {
                call();
            }
            catch (Exception raised)
            {
                e = raised;
            }
            Test.Check(e != null && e.GetType().Name == type,
                       "an unloadable library file raises " + type + (e == null ? "" : ", not " + e.GetType().Name));
            if (e == null)
                continue;
            string path = System.IO.Path.Combine(AppDomain.CurrentDomain.BaseDirectory, FileName);
            Test.Check(e.Message.StartsWith(System.IO.Path.GetFullPath(path) + " was found but cannot be loaded: it is " +
                                                expected,
                                            StringComparison.Ordinal),
                       "the exception names the file, what it is and why it does not load: " + e.Message);
            Test.Check(e.InnerException is DllNotFoundException, "the runtime's exception inside");
        }
    }
}
