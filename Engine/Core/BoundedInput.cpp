/*
 * Bounds the size and nesting of input before it is used. The JSON check walks the text in a
 * single loop, tracking only bracket depth and whether it is inside a string, so deep input cannot
 * make it recurse. The file reader keeps to one open descriptor and hands its text over at the
 * very end, so `out` keeps its old content on every failure.
 */
#include "Engine/Core/BoundedInput.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Engine {

std::string CheckJsonLimits(std::string_view text, const InputLimits& limits) {
    if (text.size() > limits.maxBytes) {
        return "the text is " + std::to_string(text.size()) + " bytes, more than the limit of " +
               std::to_string(limits.maxBytes);
    }
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so an escaped quote does not end the string; a
                // backslash as the last byte just ends the loop.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Counted before the test: with a limit of 64 the 64th open bracket passes and the
            // 65th is refused.
            if (++depth > limits.maxDepth) {
                return "arrays and objects are nested more than " + std::to_string(limits.maxDepth) +
                       " levels deep (at byte " + std::to_string(i) + ")";
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return {};
}

std::string ReadRegularFile(const std::filesystem::path& path, std::string& out, bool* missing,
                            const InputLimits& limits) {
    if (missing) *missing = false;
    // O_NONBLOCK keeps a FIFO from blocking the open; it has no effect on a regular file's reads.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (missing) *missing = (error == ENOENT);
        return std::string("cannot open: ") + std::strerror(error);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Asks the descriptor, not the path, so type and size belong to the file being read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) return std::string("cannot inspect: ") + std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (static_cast<std::uintmax_t>(info.st_size) > limits.maxBytes) {
        return "the file is " + std::to_string(info.st_size) + " bytes, more than the limit of " +
               std::to_string(limits.maxBytes);
    }
    // Read in place, with room beyond the size seen to notice a file that grows meanwhile.
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    for (;;) {
        // A full buffer must grow first, since a read of zero bytes returns 0 and would pass for
        // the end of the file. A 100-byte file fills its buffer, which grows to 16484, and the
        // next read returns 0.
        if (got == text.size()) text.resize(got + 16384);
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return std::string("cannot read: ") + std::strerror(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        if (got > limits.maxBytes) {
            return "the file grew past the limit of " + std::to_string(limits.maxBytes) + " bytes while read";
        }
    }
    text.resize(got);
    out = std::move(text);
    return {};
}

}  // namespace Engine
