// A host that loads the library at run time, as a plug-in host would: it
// resolves the six plain exports by name and streams through them, and asks
// why a call moved nothing (the library's thread-local code, as a dlopened
// library holds it).
#include <TavRingBuffer.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "RecordingLogger.h"

namespace BexoTests {
namespace {

using InitializeFn = bool (*)(bool, ILogger*);
using Initialize2Fn = bool (*)(void*, bool, ILogger*);
using UninitializeFn = void (*)(bool);
using WriteFn = int (*)(const char*, int);
using ReadFn = int (*)(char*, int, ILogger*);
using GetLastRefusalFn = std::int32_t (*)();
using GetRefusalMessageFn = const wchar_t* (*)(std::int32_t);

// The cast is unchecked: dlsym knows only the name, so Function must match the export's real
// signature. A missing name is reported but still returned as null, which the caller has to test
// before calling.
template <typename Function>
Function Resolve(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<Function>(symbol);
}

TEST(DlopenHostTest, ResolvesTheSixExportsAndStreamsThroughThem) {
    void* library = dlopen(BEXO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto initialize = Resolve<InitializeFn>(library, "Initialize");
    const auto initialize2 = Resolve<Initialize2Fn>(library, "Initialize2");
    const auto uninitialize = Resolve<UninitializeFn>(library, "Uninitialize");
    const auto write = Resolve<WriteFn>(library, "Write");
    const auto read = Resolve<ReadFn>(library, "Read");
    const auto read2 = Resolve<ReadFn>(library, "Read2");
    const auto lastRefusal = Resolve<GetLastRefusalFn>(library, "TavGetLastRefusal");
    const auto refusalMessage = Resolve<GetRefusalMessageFn>(library, "TavGetRefusalMessage");
    // Resolve's expectations do not end the test, so these assertions stop it before a null
    // pointer is called.
    ASSERT_TRUE(initialize && initialize2 && uninitialize && write && read && read2);
    ASSERT_TRUE(lastRefusal && refusalMessage);

    RecordingLogger log;
    ASSERT_TRUE(initialize2(nullptr, true, &log));
    ASSERT_TRUE(initialize(false, nullptr));
    constexpr int blocks = 200;
    constexpr int block = 640;
    // Nothing paces this thread against the reads, and Write overwrites the oldest bytes when
    // full, so the order check relies on the ring holding up to 200 * 640 = 128000 unread bytes.
    std::thread writer([&] {
        std::vector<char> data(block);
        for (int i = 0; i < blocks; ++i) {
            for (int j = 0; j < block; ++j) {
                // Byte j of block i is i + j cut to a char: block 0 starts 0, 1, 2 and block 1
                // starts 1, 2, 3. With fewer than 256 blocks no two are alike, so a lost or
                // repeated one shows.
                data[j] = static_cast<char>(i + j);
            }
            write(data.data(), block);
        }
    });
    std::vector<char> out(block);
    bool inOrder = true;
    for (int i = 0; i < blocks; ++i) {
        ASSERT_EQ(read2(out.data(), block, &log), block);
        for (int j = 0; j < block; ++j) {
            inOrder = inOrder && out[j] == static_cast<char>(i + j);
        }
    }
    writer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(read(out.data(), block, &log), 0);  // all consumed
    // Running out of data returns 0 but does not count as a refusal.
    EXPECT_EQ(lastRefusal(), TAV_REFUSAL_NONE);
    // The Writer's thread refused once; this thread's code is its own.
    std::int32_t writerCode = -1;
    // Joined at once, so writerCode is set before it is checked.
    std::thread([&] {
        write(nullptr, block);
        writerCode = lastRefusal();
    }).join();
    EXPECT_EQ(writerCode, TAV_REFUSAL_DATA);
    EXPECT_EQ(lastRefusal(), TAV_REFUSAL_NONE);
    EXPECT_EQ(std::wstring(refusalMessage(writerCode)), L"Invalid argument (data).");
    // The Reader stops last, so its message is the final one logged.
    uninitialize(false);
    uninitialize(true);
    EXPECT_EQ(log.Last(), L"TavRingBuffer uninitialized by Reader.");
    // Unloading comes last, since the resolved pointers lead into the library.
    EXPECT_EQ(dlclose(library), 0);
}

}  // namespace
}  // namespace BexoTests
