#pragma once

// The extent of a Windows program inside a file, so that the data appended to it can be found
// without searching. Plain C++17.
#include <cstddef>
#include <cstdint>

namespace sfx {

// The offset just after the program's own bytes (its headers and the raw data of its sections)
// in data[0, size): where a self-extractor's archive begins. 0 when data holds no complete PE
// image. Never reads outside data[0, size).
std::size_t imageEnd(const std::uint8_t *data, std::size_t size);

} // namespace sfx
