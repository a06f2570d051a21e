// A folder without the library: the first call says what is missing and
// where to put it, instead of the runtime's bare DllNotFoundException. A
// folder whose library file is no library for this process: the first call
// names the file, what it is and what the process needs.
using System;
using BexoTav;

static class LoadingTests
{
    internal static void WithoutLibrary()
    {
        DllNotFoundException e = Test.Throws<DllNotFoundException>(() => new Reader(null), "a Reader without the library");
        if (e != null)
            Test.Check(e.Message.StartsWith("libBexoTavRingBuffer.so.1 was not found: put it beside BexoTav.dll",
                                            StringComparison.Ordinal),
                       "the exception says what to do: " + e.Message);
        Test.Throws<DllNotFoundException>(() => Ring.GetStatus(), "Ring.GetStatus without the library");
    }

    internal static void Unloadable(string found)
    {
        BadImageFormatException e = Test.Throws<BadImageFormatException>(() => new Reader(null),
                                                                          "a Reader with an unloadable library file");
        if (e != null)
        {
            string path = System.IO.Path.Combine(AppDomain.CurrentDomain.BaseDirectory, "libBexoTavRingBuffer.so.1");
            Test.Check(e.Message.StartsWith(System.IO.Path.GetFullPath(path) + " was found but cannot be loaded: it is " +
                                                found + ", and this process needs a Linux shared library (ELF) for 64-bit",
                                            StringComparison.Ordinal),
                       "the exception names the file and what it is: " + e.Message);
            Test.Check(e.InnerException is DllNotFoundException, "the runtime's exception inside");
        }
        Test.Throws<BadImageFormatException>(() => Ring.GetStatus(), "Ring.GetStatus, again");
    }
}
