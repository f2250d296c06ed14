#pragma once
// MSB-first bit packing of the static-Huffman streams.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzh::detail {

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t> &out) : m_out(out) {}

    // value's low n bits (n <= 32), most significant first.
    void put(std::uint32_t value, int n)
    {
        m_acc = (m_acc << n) | (value & ((std::uint64_t(1) << n) - 1));
        m_count += n;
        while (m_count >= 8) {
            m_count -= 8;
            m_out.push_back(std::uint8_t(m_acc >> m_count));
        }
    }
    // Pads the last byte with zero bits.
    void flush()
    {
        if (m_count > 0) m_out.push_back(std::uint8_t(m_acc << (8 - m_count)));
        m_count = 0;
        m_acc = 0;
    }
    std::size_t bytes() const { return m_out.size() + (m_count > 0 ? 1 : 0); }

private:
    std::vector<std::uint8_t> &m_out;
    std::uint64_t m_acc = 0;
    int m_count = 0;
};

// Reads past the end give zero bits; overrun() tells whether any of them were consumed.
class BitReader {
public:
    BitReader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    // The next n bits (n <= 32) without consuming them.
    std::uint32_t peek(int n)
    {
        fill();
        return n == 0 ? 0 : std::uint32_t(m_buf >> (64 - n));
    }
    void skip(int n)
    {
        fill();
        m_buf <<= n;
        m_bits -= n;
        m_consumed += std::uint64_t(n);
    }
    std::uint32_t get(int n)
    {
        const std::uint32_t v = peek(n);
        skip(n);
        return v;
    }
    bool overrun() const { return m_consumed > std::uint64_t(m_size) * 8; }

private:
    void fill()
    {
        while (m_bits <= 56) {
            const std::uint64_t byte = m_pos < m_size ? m_data[m_pos] : 0;
            ++m_pos;
            m_buf |= byte << (56 - m_bits);
            m_bits += 8;
        }
    }

    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::uint64_t m_buf = 0;
    int m_bits = 0;
    std::uint64_t m_consumed = 0;
};

} // namespace lzh::detail
