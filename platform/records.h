// Field types of on-disk records. Every type is made of bytes only, so a record built from them
// has alignment 1, no padding and the exact size of the file layout; reading and writing a record
// is a memcpy of the whole struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace tv {

// Little-endian unsigned 16-bit word.
struct le16 {
    uint8_t b[2];
    le16() = default;  // trivial, so records stay trivial: value-initialise them (`X rec{}`)
    constexpr le16(uint16_t v) : b{uint8_t(v), uint8_t(v >> 8)} {}
    constexpr operator uint16_t() const { return uint16_t(b[0] | (b[1] << 8)); }
    constexpr le16& operator=(uint16_t v) { b[0] = uint8_t(v); b[1] = uint8_t(v >> 8); return *this; }
};

// Little-endian signed 16-bit integer.
struct le16s {
    uint8_t b[2];
    le16s() = default;
    constexpr le16s(int16_t v) : b{uint8_t(v), uint8_t(uint16_t(v) >> 8)} {}
    constexpr operator int16_t() const { return int16_t(uint16_t(b[0] | (b[1] << 8))); }
    constexpr le16s& operator=(int16_t v) { b[0] = uint8_t(v); b[1] = uint8_t(uint16_t(v) >> 8); return *this; }
};

// Little-endian unsigned 32-bit word.
struct le32 {
    uint8_t b[4];
    le32() = default;
    constexpr le32(uint32_t v) : b{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)} {}
    constexpr operator uint32_t() const {
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    constexpr le32& operator=(uint32_t v) { *this = le32(v); return *this; }
};

// Little-endian signed 32-bit integer (a Pascal LongInt).
struct le32s {
    uint8_t b[4];
    le32s() = default;
    constexpr le32s(int32_t v) : le32s(uint32_t(v), 0) {}
    constexpr operator int32_t() const {
        return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    constexpr le32s& operator=(int32_t v) { *this = le32s(v); return *this; }

private:
    constexpr le32s(uint32_t v, int) : b{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)} {}
};

// A length-prefixed string of at most N bytes (Pascal String[N]). Reading clamps the length byte
// to N, so a damaged record never reads past its field.
template <size_t N>
struct PString {
    static_assert(N >= 1 && N <= 255);
    uint8_t len;
    char data[N];

    PString() = default;
    PString(std::string_view s) { set(s); }

    size_t size() const { return len > N ? N : len; }
    bool empty() const { return size() == 0; }
    std::string str() const { return std::string(data, size()); }
    std::string_view view() const { return std::string_view(data, size()); }
    operator std::string() const { return str(); }
    static constexpr size_t capacity() { return N; }

    // Stores s cut to N bytes; the unused bytes are zero so that written files are reproducible.
    void set(std::string_view s) {
        size_t n = s.size() > N ? N : s.size();
        len = uint8_t(n);
        std::memcpy(data, s.data(), n);
        std::memset(data + n, 0, N - n);
    }
    PString& operator=(std::string_view s) { set(s); return *this; }
    PString& operator=(const std::string& s) { set(s); return *this; }
    PString& operator=(const char* s) { set(s); return *this; }
    bool operator==(std::string_view s) const { return view() == s; }
};

static_assert(sizeof(le16) == 2 && alignof(le16) == 1);
static_assert(sizeof(le32s) == 4 && alignof(le32s) == 1);
static_assert(sizeof(PString<25>) == 26 && alignof(PString<25>) == 1);
static_assert(std::is_trivial_v<le16> && std::is_trivial_v<le32s> && std::is_trivial_v<PString<8>>);

// Little-endian helpers for byte buffers that are not records.
inline uint16_t GetLE16(const void* p) {
    auto b = static_cast<const uint8_t*>(p);
    return uint16_t(b[0] | (b[1] << 8));
}
inline uint32_t GetLE32(const void* p) {
    auto b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline void PutLE16(void* p, uint16_t v) {
    auto b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}
inline void PutLE32(void* p, uint32_t v) {
    auto b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

}  // namespace tv
