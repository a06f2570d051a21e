// A folder without the library: the first call says what is missing and
// where to put it, instead of the runtime's bare DllNotFoundException.
using System;
using BexoTav;

static class LoadingTests
{
    // .NET (the NuGet package's net8.0 assembly) looks for another name.
#if NET
    const string Expected = "libBexoTavRingBuffer.so was not found: reference the NuGet package BexoTav";
#else
    const string Expected = "libBexoTavRingBuffer.so.1 was not found: put it beside BexoTav.dll";
#endif

    internal static void WithoutLibrary()
    {
        DllNotFoundException e = Test.Throws<DllNotFoundException>(() => new Reader(null), "a Reader without the library");
        if (e != null)
            Test.Check(e.Message.StartsWith(Expected, StringComparison.Ordinal),
                       "the exception says what to do: " + e.Message);
        Test.Throws<DllNotFoundException>(() => Ring.GetStatus(), "Ring.GetStatus without the library");
    }
}
