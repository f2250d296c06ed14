#pragma once
// A crafted -lh5- stream for tests of large members: a few KiB that state and decode to tens of
// megabytes, as the format allows.
#include "lzh/bitio.h"
#include "lzh/lzh.h"

#include <QByteArray>
#include <algorithm>

// A -lh5- stream of size (at least 1) zero bytes that costs about a bit per 256 of them: a
// literal 0, then matches of 256 at distance 1, in blocks of 65,535 codes. Every block has the
// same tables: temporary code 2 and 3 of one bit each; literal/length code 0 and 509 (a match
// of 256) of one bit each, written as a length 1, 508 zeros, a length 1; position code 0 alone.
inline QByteArray zerosStream(std::uint64_t size)
{
    lzh::Bytes out;
    lzh::detail::BitWriter w(out);
    std::uint64_t codes = 1 + (size - 1 + 255) / 256;
    bool first = true;
    while (codes > 0) {
        const std::uint32_t block = std::uint32_t(std::min<std::uint64_t>(codes, 65535));
        codes -= block;
        w.put(block, 16);
        w.put(4, 5), w.put(0, 3), w.put(0, 3), w.put(1, 3), w.put(0, 2), w.put(1, 3);
        w.put(510, 9), w.put(1, 1), w.put(0, 1), w.put(508 - 20, 9), w.put(1, 1);
        w.put(0, 4), w.put(0, 4);
        for (std::uint32_t i = 0; i < block; ++i) {
            w.put(first ? 0 : 1, 1);
            first = false;
        }
    }
    w.flush();
    return QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
}
