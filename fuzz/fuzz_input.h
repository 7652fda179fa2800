// Reads a fuzz input as a stream of small choices and strings, so that one byte string drives a
// structured call (arrays, URLs and the like) and every input is a valid call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/utf8.h"

namespace snapvue::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_offset >= m_size; }

    // The next byte, 0 once the input is used up.
    uint8_t Byte() { return Empty() ? 0 : m_data[m_offset++]; }

    // A number in [0, limit).
    size_t Below(size_t limit) { return limit == 0 ? 0 : Byte() % limit; }

    // Text up to the next 0 byte (or the end), as UTF-8 decoded to wide characters.
    std::wstring Text() {
        size_t start = m_offset;
        while (m_offset < m_size && m_data[m_offset] != 0) ++m_offset;
        std::string_view bytes(reinterpret_cast<const char*>(m_data + start), m_offset - start);
        if (m_offset < m_size) ++m_offset;  // the separator
        return Utf8ToWide(bytes);
    }

    // What is left, as UTF-8 decoded to wide characters.
    std::wstring Rest() {
        std::string_view bytes(reinterpret_cast<const char*>(m_data + m_offset), m_size - m_offset);
        m_offset = m_size;
        return Utf8ToWide(bytes);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
};

}  // namespace snapvue::fuzz
