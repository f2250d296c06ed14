#pragma once
// Canonical Huffman codes as the static-Huffman methods use them: for each length in
// increasing order, symbols in increasing order take consecutive values.
#include <cstddef>
#include <cstdint>

namespace lzh::detail {

constexpr int kMaxCodeLength = 16;

// Constants of the block format.
constexpr int NC = 510; // literal bytes and match lengths 3..256
constexpr int NT = 19;  // the code of the literal/length code lengths
constexpr int TBIT = 5;
constexpr int CBIT = 9;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;

// codes[i] for every symbol with lengths[i] > 0. The lengths must form a valid code.
inline void canonicalCodes(const std::uint8_t *lengths, int n, std::uint16_t *codes)
{
    int count[kMaxCodeLength + 1] = {};
    for (int i = 0; i < n; ++i)
        count[lengths[i]]++;
    count[0] = 0;
    std::uint32_t next[kMaxCodeLength + 2] = {};
    std::uint32_t code = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
        code = (code + std::uint32_t(count[len - 1])) << 1;
        next[len] = code;
    }
    for (int i = 0; i < n; ++i)
        codes[i] = lengths[i] ? std::uint16_t(next[lengths[i]]++) : 0;
}

} // namespace lzh::detail
