/*
 * Empties a stream's character buffer into a file descriptor. Both a full buffer and an explicit
 * flush go through drain(), which repeats partial and interrupted writes until nothing is left.
 * The first failure is remembered, and the buffer is made empty again whether the write succeeded
 * or not.
 */
#include "host/descriptor_output.h"

#include <cerrno>
#include <climits>
#include <cstddef>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fenwaro {

namespace {

// One write call; the bytes moved, or -1 with errno set.
long long writeOnce(int descriptor, const char* from, std::size_t count) {
#if defined(_WIN32)
    return ::_write(descriptor, from, static_cast<unsigned>(count > INT_MAX ? INT_MAX : count));
#else
    return ::write(descriptor, from, count);
#endif
}

}  // namespace

bool DescriptorOutput::drain() {
    const char* at = pbase();
    while (at < pptr()) {
        const long long n = writeOnce(descriptor_, at, static_cast<std::size_t>(pptr() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // What cannot be written is given up; the stream goes bad.
            if (error_ == 0) error_ = n < 0 ? errno : ENOSPC;
            setp(buffer_.data(), buffer_.data() + buffer_.size());
            return false;
        }
        at += n;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    // An earlier failure keeps every later drain failing, even when its own bytes went out.
    return error_ == 0;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    // An end-of-file argument asks for the flush alone, with no character to store.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int DescriptorOutput::sync() { return drain() ? 0 : -1; }

}  // namespace fenwaro
