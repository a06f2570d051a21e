// The bytes the Writer writes, in stream order, as the Reader checks them:
// only the most recent, a window a little larger than the library's ring,
// so that a stream of any length needs the same memory. The Reader never
// gets a byte older than what the ring holds, so the window still holds
// every byte it is given.
#ifndef TAVSTREAM_STREAM_BYTES_H
#define TAVSTREAM_STREAM_BYTES_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Tavstream {

class StreamBytes {
public:
    // At most `limit` bytes in all; the last `window` of them kept.
    StreamBytes(std::int64_t limit, std::size_t window);
    StreamBytes(const StreamBytes&) = delete;
    StreamBytes& operator=(const StreamBytes&) = delete;

    // The window a stream of `block`-byte Writes and Reads needs: the ring,
    // a few blocks, and room for what a device delivers while the Reader
    // checks one block.
    static std::size_t WindowFor(int block);

    // The Writer's thread only. Appends what fits under the limit and
    // returns its count. A Writer that may wait keeps within Window() of
    // what the Reader has checked, so that nothing it has yet to check is
    // overwritten.
    std::size_t Append(const char* data, std::size_t count);
    // Once the last Append has returned: the length is final.
    void Finish();

    // Any thread. What has been appended so far, published after the bytes
    // themselves: what lies below it may be read.
    std::int64_t Size() const { return _size.load(std::memory_order_acquire); }
    // The final length, or -1 while more may come.
    std::int64_t FinalSize() const { return _finalSize.load(std::memory_order_acquire); }
    bool Full() const { return Size() >= _limit; }
    std::int64_t Limit() const { return _limit; }
    std::size_t Window() const { return _window; }

    // What FirstMismatch returns when the bytes were no longer kept: a
    // Writer that does not wait (a device) got more than a window ahead.
    static constexpr std::int64_t NotKept = -2;
    // The Reader's thread: -1 when the `count` bytes at stream offset
    // `offset` are `data`, else the offset of the first that differs, or
    // NotKept. The range must lie below Size().
    std::int64_t FirstMismatch(std::int64_t offset, const char* data, std::size_t count) const;

private:
    bool Kept(std::int64_t offset) const {
        return offset >= Size() - static_cast<std::int64_t>(_window);
    }

    const std::int64_t _limit;
    const std::size_t _window;
    // Left uninitialised: a short stream touches only the pages it fills.
    std::unique_ptr<char[]> _ring;
    std::atomic<std::int64_t> _size{0};
    std::atomic<std::int64_t> _finalSize{-1};
};

}  // namespace Tavstream

#endif  // TAVSTREAM_STREAM_BYTES_H
