// The bytes the Writer writes, in stream order, as the Reader checks them:
// a file's or the built-in signal's, all known before the stream starts, or
// a device's, appended as it delivers them.
#ifndef TAVSTREAM_STREAM_BYTES_H
#define TAVSTREAM_STREAM_BYTES_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tavstream {

class StreamBytes {
public:
    // All of them, known from the start; `whole` must outlive this.
    explicit StreamBytes(const std::vector<char>& whole);
    // None yet: appended by Append, at most `limit` bytes.
    explicit StreamBytes(std::size_t limit);
    StreamBytes(const StreamBytes&) = delete;
    StreamBytes& operator=(const StreamBytes&) = delete;

    // The Writer's thread only. Appends what fits under the limit and
    // returns its count.
    std::size_t Append(const char* data, std::size_t count);
    // Once the last Append has returned: the length is final.
    void Finish();

    // Any thread. What has been appended so far, published after the bytes
    // themselves: what lies below it may be read.
    std::int64_t Size() const { return _size.load(std::memory_order_acquire); }
    // The final length, or -1 while more may come.
    std::int64_t FinalSize() const { return _finalSize.load(std::memory_order_acquire); }
    bool Full() const { return static_cast<std::size_t>(Size()) >= _limit; }

    // The Reader's thread: -1 when the `count` bytes at stream offset
    // `offset` are `data`, else the offset of the first that differs. The
    // range must lie below Size().
    std::int64_t FirstMismatch(std::int64_t offset, const char* data, std::size_t count) const;

private:
    // Appended bytes go into chunks that never move, so that the Reader may
    // read the old ones while the Writer fills a new one. Only the Writer
    // writes the slots, each before the size that covers it is published.
    static constexpr std::size_t ChunkBytes = std::size_t{1} << 20;

    const char* At(std::int64_t offset, std::size_t& contiguous) const;

    const char* _whole = nullptr;
    std::size_t _limit;
    std::vector<std::unique_ptr<char[]>> _chunks;  // sized once, never resized
    std::atomic<std::int64_t> _size{0};
    std::atomic<std::int64_t> _finalSize{-1};
};

}  // namespace Tavstream

#endif  // TAVSTREAM_STREAM_BYTES_H
