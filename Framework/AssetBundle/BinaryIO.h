// Little-endian binary reading and writing for the bundle and manifest files, with the
// 7-bit-encoded length prefix for texts, and GZip (RFC 1952) streams. The reader checks every
// read against the end of its data and fails with a message naming what it was reading.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace QK::AssetBundle {

using Bytes = std::vector<std::uint8_t>;

// Thrown by ByteReader and Gunzip; the file readers turn it into their own error result.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ByteWriter {
public:
    void Byte(std::uint8_t v) { out_.push_back(v); }
    void Int32(std::int32_t v);
    void UInt32(std::uint32_t v);
    void Int64(std::int64_t v);
    void UInt64(std::uint64_t v);
    // The UTF-8 byte count as a 7-bit-encoded integer, then the bytes.
    void String(std::string_view text);
    void Raw(const std::uint8_t* data, std::size_t size) { out_.insert(out_.end(), data, data + size); }
    const Bytes& bytes() const { return out_; }
    Bytes Take() { return std::move(out_); }

private:
    Bytes out_;
};

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const Bytes& bytes) : ByteReader(bytes.data(), bytes.size()) {}

    std::uint8_t Byte(const char* what);
    std::int32_t Int32(const char* what);
    std::uint32_t UInt32(const char* what);
    std::int64_t Int64(const char* what);
    std::uint64_t UInt64(const char* what);
    std::string String(const char* what);
    void Skip(std::size_t n, const char* what);

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }

private:
    void Need(std::size_t n, const char* what) const;
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// One GZip member; mtime 0.
Bytes Gzip(const std::uint8_t* data, std::size_t size);
inline Bytes Gzip(const Bytes& data) { return Gzip(data.data(), data.size()); }
// Decompresses the first GZip member (CRC and length checked). A truncated or damaged stream,
// or one that expands past maxOutput bytes, throws FormatError.
Bytes Gunzip(const std::uint8_t* data, std::size_t size, std::size_t maxOutput);

}  // namespace QK::AssetBundle
