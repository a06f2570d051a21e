// The Mono stage's cases (../*.cs), each group an xunit test. The ring is one
// per process: the tests run one at a time (no parallelization), and each
// group leaves both roles stopped, as under Mono. What needs a process of
// its own (nothing touched the ring yet, no library at all) runs in a child
// (ChildTests.cs), the children of the exit cases (ExitTests.cs) included.
using System;
using System.IO;
using System.Linq;
using System.Reflection;
using Xunit;

[assembly: CollectionBehavior(DisableTestParallelization = true)]

public class WrapperTests
{
    internal static string Metadata(string key)
    {
        return typeof(WrapperTests).Assembly.GetCustomAttributes<AssemblyMetadataAttribute>()
            .Single(a => a.Key == key).Value;
    }

    [Fact]
    public void Declarations()
    {
        // The plain exports of this platform, as the export list names them.
        string[] exports = File.ReadAllLines(Metadata("BexoTavExports"))
                               .Select(l => l.Split((char[])null, StringSplitOptions.RemoveEmptyEntries))
                               .Where(f => f.Length >= 3 && f[0] == "plain" && (f[1] == "all" || f[1] == "linux"))
                               .Select(f => f[2])
                               .ToArray();
        Test.Run(() => DeclarationTests.Run(Metadata("BexoTavVersion"), exports));
    }

    [Fact] public void Stream() { Test.Run(StreamTests.Blocks); }
    [Fact] public void Read() { Test.Run(StreamTests.Read); }
    [Fact] public void TimeOuts() { Test.Run(StreamTests.TimeOuts); }
    [Fact] public void Status() { Test.Run(StatusTests.Run); }
    [Fact] public void LoggerAcrossCollections() { Test.Run(LoggerTests.Collected); }
    [Fact] public void LoggerThrowing() { Test.Run(LoggerTests.Throwing); }
    [Fact] public void Dispose() { Test.Run(LifetimeTests.Dispose); }
    [Fact] public void SecondReader() { Test.Run(LifetimeTests.SecondReader); }
    [Fact] public void Ranges() { Test.Run(RangeTests.Ranges); }
    [Fact] public void Refusals() { Test.Run(RangeTests.Refusals); }
    [Fact] public void Drain() { Test.Run(StreamTests.Drain); }

    // DomainTests.cs, not compiled here.
    [Fact(Skip = "Mono's stage only: .NET has one AppDomain per process (AppDomain.CreateDomain and Unload throw " +
                 "PlatformNotSupportedException), so the unloads, the calls after an unload's stop and the second " +
                 "roles from another domain cannot run; ChildTests.CallsAfterExit has the calls after the stop at exit")]
    public void AppDomains() {}
}
