/*
 * Computes a CRC-16, low bit first, one byte at a time through a table built on the first call.
 */
#include "lzh/lzh.h"

#include <array>

namespace lzh {

namespace {

std::array<std::uint16_t, 256> makeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t c = std::uint16_t(i);
        // One step for each bit of the index; i = 1 ends as 0xC0C1.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? std::uint16_t((c >> 1) ^ 0xA001) : std::uint16_t(c >> 1);
        table[i] = c;
    }
    return table;
}

} // namespace

// Passing an earlier result as crc continues it over the next piece; size 0 returns crc unchanged.
std::uint16_t crc16(const std::uint8_t *data, std::size_t size, std::uint16_t crc)
{
    static const std::array<std::uint16_t, 256> table = makeTable();
    for (std::size_t i = 0; i < size; ++i)
        crc = std::uint16_t((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

} // namespace lzh
