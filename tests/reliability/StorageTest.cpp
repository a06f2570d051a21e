// The storage lives exactly as long as its object.
#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>
#include <vector>

#include "../RingFixture.h"

namespace BexoTests {
namespace {

// Bytes glibc's allocator has handed out, mapped blocks included. Under a
// sanitizer or Valgrind the allocator is another one and this stays put;
// their own leak checks cover the storage there.
std::size_t BytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST(StorageTest, StorageIsFreedWhenTheObjectGoesAway) {
    const std::size_t before = BytesInUse();
    {
        std::vector<std::unique_ptr<TavRingBuffer>> rings;
        for (int i = 0; i < 8; ++i) {
            rings.push_back(std::make_unique<TavRingBuffer>());
            ASSERT_TRUE(rings.back()->Initialize(nullptr, i % 2 == 0, nullptr));
        }
        if (BytesInUse() < before + 8u * RingBufferCapacity) {
            GTEST_SKIP() << "not glibc's allocator; the leak checker covers this";
        }
        // Stopping both roles keeps the storage.
        for (auto& ring : rings) {
            ring->Uninitialize(true);
            ring->Uninitialize(false);
        }
        EXPECT_GE(BytesInUse(), before + 8u * RingBufferCapacity);
    }
    EXPECT_LT(BytesInUse(), before + RingBufferCapacity);
}

TEST(StorageTest, RepeatedStartsAllocateTheStorageOnce) {
    TavRingBuffer ring;
    ASSERT_TRUE(ring.Initialize(nullptr, true, nullptr));
    const std::size_t once = BytesInUse();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(ring.Initialize(nullptr, i % 2 == 0, nullptr));
        ring.Uninitialize(i % 3 == 0);
    }
    EXPECT_EQ(BytesInUse(), once);
}

}  // namespace
}  // namespace BexoTests
