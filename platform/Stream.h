// A byte stream with the few operations the cipher engine needs.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace veltrim::platform {

// Raised by Stream::CopyFrom when either side transfers fewer bytes than asked.
class StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Stream {
public:
    virtual ~Stream() = default;

    // Reads up to n bytes at the current position and advances it. Returns the number of bytes read,
    // fewer than n at the end of the data or on an error; never throws.
    virtual std::int64_t Read(void* buffer, std::int64_t n) = 0;
    // Writes up to n bytes at the current position and advances it. Returns the number of bytes
    // written, fewer than n when the medium takes no more; never throws.
    virtual std::int64_t Write(const void* buffer, std::int64_t n) = 0;
    // Moves to an absolute position; returns the new position, or -1 on failure.
    virtual std::int64_t Seek(std::int64_t position) = 0;
    // The current size in bytes, or -1 on failure.
    virtual std::int64_t Size() = 0;

    // Access at a given offset, which neither uses nor moves the position, so that two threads can
    // share a stream. Streams that offer it say so; the others keep the defaults and are used
    // sequentially.
    virtual bool SupportsPositionalAccess() const { return false; }
    // The current position, or -1 when it cannot be told.
    virtual std::int64_t Position() { return -1; }
    // As Read and Write, at `offset`.
    virtual std::int64_t ReadAt(void* /*buffer*/, std::int64_t /*n*/, std::int64_t /*offset*/) { return 0; }
    virtual std::int64_t WriteAt(const void* /*buffer*/, std::int64_t /*n*/, std::int64_t /*offset*/) { return 0; }
    // Told, on the thread that will write them, of bytes ready to be passed to WriteAt at `offset` before
    // their turn to be written comes: what a stream does with them here is off the path of writes that
    // must go one after another.
    virtual void WillWriteAt(const void* /*buffer*/, std::int64_t /*n*/, std::int64_t /*offset*/) {}

    // Copies count bytes from source's position to this stream's position. A count of 0 first moves
    // source to its beginning and copies all of it. Throws StreamError on a short read or write.
    void CopyFrom(Stream& source, std::int64_t count);
};

} // namespace veltrim::platform
