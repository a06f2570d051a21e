// The C# wrapper's tests, run from a folder holding this host, BexoTav.dll
// (with BexoTav.dll.config) and libBexoTavRingBuffer.so.1, with no
// environment variable to find them by.
//   mono WrapperTests.exe VERSION EXPORT...
// VERSION is the library's "X.Y.Z"; the EXPORTs are its plain exports.
//   mono WrapperTests.exe --without-library
// checks what a host hears from a folder without the library, and
//   mono WrapperTests.exe --unloadable-library TYPE TEXT
// from one whose library file this process cannot load (TYPE: the
// exception's, TEXT: what it must say the file is and why).
using System;
using System.Linq;

static class Program
{
    static int Main(string[] args)
    {
        if (args.Length == 1 && args[0] == "--without-library")
        {
            Test.Group("loading.without-library", LoadingTests.WithoutLibrary);
            return Test.Failures == 0 ? 0 : 1;
        }
        // A child process of the exit tests.
        if (args.Length == 2 && args[0] == "--exit-while-waiting")
            return ExitTests.Child(args[1]);
        // A folder whose library file cannot be loaded: the exception names
        // the file and what it is.
        if (args.Length == 3 && args[0] == "--unloadable-library")
        {
            Test.Group("loading.unloadable-library", () => LoadingTests.Unloadable(args[1], args[2]));
            return Test.Failures == 0 ? 0 : 1;
        }
        if (args.Length < 2)
        {
            Console.Error.WriteLine("usage: WrapperTests.exe VERSION EXPORT...");
            return 2;
        }
        // First: nothing has touched the ring yet.
        Test.Group("status.before-any-call", StatusTests.BeforeAnyCall);
        Test.Group("declarations", () => DeclarationTests.Run(args[0], args.Skip(1).ToArray()));
        Test.Group("stream", StreamTests.Blocks);
        Test.Group("read", StreamTests.Read);
        Test.Group("timeout", StreamTests.TimeOuts);
        Test.Group("status", StatusTests.Run);
        Test.Group("logger.collected", LoggerTests.Collected);
        Test.Group("logger.throwing", LoggerTests.Throwing);
        Test.Group("dispose", LifetimeTests.Dispose);
        Test.Group("second-reader", LifetimeTests.SecondReader);
        Test.Group("ranges", RangeTests.Ranges);
        Test.Group("refusals", RangeTests.Refusals);
        Test.Group("drain", StreamTests.Drain);
        Test.Group("exit.while-waiting", ExitTests.WhileWaiting);
        Test.Group("appdomain.unloaded-with-reader", DomainTests.UnloadedWithReader);
        Test.Group("appdomain.calls-after-the-stop", DomainTests.CallsAfterTheStop);
        Test.Group("appdomain.second-roles", DomainTests.SecondRoleAcrossDomains);
        return Test.Failures == 0 ? 0 : 1;
    }
}
