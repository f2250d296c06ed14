#include "peimage.h"

namespace sfx {
namespace {

std::uint32_t read16(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}
std::uint32_t read32(const std::uint8_t *p)
{
    return read16(p) | read16(p + 2) << 16;
}

// Whether [offset, offset + length) lies inside the size bytes, without overflow.
bool inside(std::uint64_t offset, std::uint64_t length, std::size_t size)
{
    return offset <= size && length <= size - offset;
}

} // namespace

std::size_t imageEnd(const std::uint8_t *data, std::size_t size)
{
    if (!inside(0, 0x40, size) || data[0] != 'M' || data[1] != 'Z') return 0;
    const std::uint64_t pe = read32(data + 0x3C);
    constexpr std::uint64_t fileHeader = 4 + 20; // "PE\0\0" and the COFF file header
    if (!inside(pe, fileHeader, size) || read32(data + pe) != 0x4550) return 0;
    const std::uint32_t sections = read16(data + pe + 6);
    const std::uint32_t optionalSize = read16(data + pe + 20);
    const std::uint64_t table = pe + fileHeader + optionalSize;
    if (sections == 0 || !inside(table, std::uint64_t(sections) * 40, size)) return 0;

    // The headers reach at least to the end of the section table; each section's raw data
    // (PointerToRawData, SizeOfRawData) may lie anywhere after them.
    std::uint64_t end = table + std::uint64_t(sections) * 40;
    for (std::uint32_t i = 0; i < sections; ++i) {
        const std::uint8_t *section = data + table + i * 40;
        const std::uint64_t rawSize = read32(section + 16);
        const std::uint64_t rawOffset = read32(section + 20);
        if (rawSize == 0) continue;
        if (!inside(rawOffset, rawSize, size)) return 0;
        if (rawOffset + rawSize > end) end = rawOffset + rawSize;
    }
    return std::size_t(end);
}

} // namespace sfx
