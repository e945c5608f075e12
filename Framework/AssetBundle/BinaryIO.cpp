/*
 * Writes and reads a compact binary format and packs byte blocks as gzip. The writer appends
 * fixed-width integers, lowest byte first, and length-prefixed strings to its output; the reader
 * takes them back in the same order, since nothing in the stream marks a value's type. Each read
 * checks the remaining size before it moves the position, and the `what` label ends up in the
 * error text. Bad data and zlib failures surface as FormatError.
 */
#include "Framework/AssetBundle/BinaryIO.h"

#include <zlib.h>

namespace QK::AssetBundle {

// Shifting makes the byte order independent of the host: 0x01020304 is stored as 04 03 02 01.
void ByteWriter::UInt32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void ByteWriter::Int32(std::int32_t v) { UInt32(static_cast<std::uint32_t>(v)); }
void ByteWriter::UInt64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void ByteWriter::Int64(std::int64_t v) { UInt64(static_cast<std::uint64_t>(v)); }

// The length goes first, seven bits per byte, low group first, with the top bit set while more
// follow. A length of 300 becomes AC 02; an empty string is a single 00.
void ByteWriter::String(std::string_view text) {
    std::uint64_t n = text.size();
    while (n >= 0x80) {
        out_.push_back(static_cast<std::uint8_t>(n | 0x80));
        n >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(n));
    out_.insert(out_.end(), text.begin(), text.end());
}

void ByteReader::Need(std::size_t n, const char* what) const {
    // Compares with the remaining count rather than computing pos_ + n, which could wrap for a
    // huge n. This relies on pos_ never passing size_.
    if (n > size_ - pos_)
        throw FormatError(std::string("unexpected end of data reading ") + what + " at byte " + std::to_string(pos_));
}

std::uint8_t ByteReader::Byte(const char* what) {
    Need(1, what);
    return data_[pos_++];
}

std::uint32_t ByteReader::UInt32(const char* what) {
    Need(4, what);
    std::uint32_t v = 0;
    // The cast comes before the shift because a bare byte would promote to signed int, where
    // shifting by 24 can reach the sign bit.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
}
std::int32_t ByteReader::Int32(const char* what) { return static_cast<std::int32_t>(UInt32(what)); }

std::uint64_t ByteReader::UInt64(const char* what) {
    Need(8, what);
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 8;
    return v;
}
std::int64_t ByteReader::Int64(const char* what) { return static_cast<std::int64_t>(UInt64(what)); }

std::string ByteReader::String(const char* what) {
    std::uint32_t length = 0;
    for (int shift = 0;; shift += 7) {
        // A 32-bit length needs at most five groups (shifts 0 to 28), so a sixth byte is refused
        // instead of shifting out of range.
        if (shift > 28) throw FormatError(std::string("bad length prefix of ") + what + " at byte " + std::to_string(pos_));
        const std::uint8_t b = Byte(what);
        length |= static_cast<std::uint32_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) break;
    }
    if (length > 0x7fffffffu) throw FormatError(std::string("negative length of ") + what);
    Need(length, what);
    std::string out(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return out;
}

void ByteReader::Skip(std::size_t n, const char* what) {
    Need(n, what);
    pos_ += n;
}

Bytes Gzip(const std::uint8_t* data, std::size_t size) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw FormatError("gzip: cannot start the compressor");
    // Sized for the worst case, so a single Z_FINISH call can complete the stream; any result but
    // Z_STREAM_END is then a failure.
    Bytes out(deflateBound(&z, size) + 32);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw FormatError("gzip: compression failed");
    return out;
}

// Inflates one gzip stream in 16 KB pieces and stops at its end marker, leaving any later bytes
// unread. Empty input is reported as truncated.
Bytes Gunzip(const std::uint8_t* data, std::size_t size, std::size_t maxOutput) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) throw FormatError("gzip: cannot start the decompressor");
    Bytes out;
    std::uint8_t chunk[16384];
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            if (rc == Z_BUF_ERROR) throw FormatError("gzip: the stream is truncated");
            throw FormatError(std::string("gzip: damaged stream (") + (z.msg ? z.msg : "error") + ")");
        }
        const std::size_t produced = sizeof chunk - z.avail_out;
        // Checked before appending, so the result never grows past maxOutput; exactly maxOutput
        // bytes is still accepted.
        if (out.size() + produced > maxOutput) {
            inflateEnd(&z);
            throw FormatError("gzip: the content is larger than " + std::to_string(maxOutput) + " bytes");
        }
        out.insert(out.end(), chunk, chunk + produced);
        if (rc != Z_STREAM_END && z.avail_in == 0 && produced == 0) {
            inflateEnd(&z);
            throw FormatError("gzip: the stream is truncated");
        }
    }
    inflateEnd(&z);
    return out;
}

}  // namespace QK::AssetBundle
