#include "lzh/lzh.h"

#include "lzh/bitio.h"
#include "lzh/huffman.h"

#include <algorithm>
#include <cstring>

namespace lzh {

namespace {

using detail::BitReader;
using detail::kMaxCodeLength;

// A canonical code read through a table of its first kTableBits bits; longer codes are
// finished one length at a time. A code with one symbol takes no bits at all.
class Decoder {
public:
    static constexpr int kTableBits = 10;

    // False when the lengths do not form a complete prefix code (an incomplete or
    // oversubscribed table would leave bit patterns without meaning).
    bool build(const std::uint8_t *lengths, int n)
    {
        m_single = -1;
        int count[kMaxCodeLength + 1] = {};
        for (int i = 0; i < n; ++i) {
            if (lengths[i] > kMaxCodeLength) return false;
            count[lengths[i]]++;
        }
        count[0] = 0;
        std::uint32_t kraft = 0;
        for (int len = 1; len <= kMaxCodeLength; ++len)
            kraft += std::uint32_t(count[len]) << (kMaxCodeLength - len);
        if (kraft != (1u << kMaxCodeLength)) return false;

        int offset[kMaxCodeLength + 2] = {};
        std::uint32_t code = 0;
        for (int len = 1; len <= kMaxCodeLength; ++len) {
            m_first[len] = code;
            m_count[len] = count[len];
            offset[len + 1] = offset[len] + count[len];
            m_index[len] = offset[len];
            code = (code + std::uint32_t(count[len])) << 1;
        }
        int pos[kMaxCodeLength + 2];
        std::copy(std::begin(offset), std::end(offset), std::begin(pos));
        for (int i = 0; i < n; ++i)
            if (lengths[i]) m_sorted[pos[lengths[i]]++] = std::uint16_t(i);

        // Table entries: symbol << 5 | length, or 0 for a code longer than the table.
        std::fill(std::begin(m_table), std::end(m_table), std::uint16_t(0));
        std::uint16_t codes[detail::NC];
        detail::canonicalCodes(lengths, n, codes);
        for (int i = 0; i < n; ++i) {
            const int len = lengths[i];
            if (len == 0 || len > kTableBits) continue;
            const std::uint32_t base = std::uint32_t(codes[i]) << (kTableBits - len);
            for (std::uint32_t k = 0; k < (1u << (kTableBits - len)); ++k)
                m_table[base + k] = std::uint16_t((i << 5) | len);
        }
        return true;
    }
    void single(int symbol) { m_single = symbol; }

    int read(BitReader &in) const
    {
        if (m_single >= 0) return m_single;
        const std::uint32_t bits = in.peek(kMaxCodeLength);
        const std::uint16_t e = m_table[bits >> (kMaxCodeLength - kTableBits)];
        if (e) {
            in.skip(e & 31);
            return e >> 5;
        }
        for (int len = kTableBits + 1; len <= kMaxCodeLength; ++len) {
            const std::uint32_t code = bits >> (kMaxCodeLength - len);
            if (code - m_first[len] < std::uint32_t(m_count[len])) {
                in.skip(len);
                return m_sorted[m_index[len] + int(code - m_first[len])];
            }
        }
        return -1; // unreachable for a complete code
    }

private:
    int m_single = -1;
    std::uint32_t m_first[kMaxCodeLength + 1] = {};
    int m_count[kMaxCodeLength + 1] = {};
    int m_index[kMaxCodeLength + 1] = {};
    std::uint16_t m_sorted[detail::NC] = {};
    std::uint16_t m_table[1u << kTableBits] = {};
};

struct Method {
    char id; // "-lh" id "-"
    int dicbit;
    int pbit;
};

const Method kMethods[] = {
    {'4', 12, 4},
    {'5', 13, 4},
    {'6', 15, 5},
    {'7', 16, 5},
};

// Whether method is "-lh" id "-". Compared by character, never against a literal: the Windows
// self-extractor is built from this file, and readers that search a program for its archive
// take the first method name among its bytes for a member header.
bool isLhMethod(std::string_view method, char id)
{
    return method.size() == 5 && method[0] == '-' && method[1] == 'l' && method[2] == 'h' && method[3] == id &&
           method[4] == '-';
}

// A code length of the temporary or position table: 3 bits, and for 7 and more a run of
// one bits ended by a zero. -1 when longer than any code may be.
int readLength(BitReader &in)
{
    int c = int(in.get(3));
    if (c == 7) {
        while (in.get(1)) {
            if (++c > kMaxCodeLength) return -1;
        }
    }
    return c;
}

// The temporary or position table; special is the index after which a 2-bit count of
// zero lengths follows (the temporary table's), or -1.
bool readSmallTable(BitReader &in, int nMax, int nBits, int special, Decoder &d)
{
    const int n = int(in.get(nBits));
    if (n == 0) {
        const int symbol = int(in.get(nBits));
        if (symbol >= nMax) return false;
        d.single(symbol);
        return !in.overrun();
    }
    if (n > nMax) return false;
    std::uint8_t lengths[32] = {};
    int i = 0;
    while (i < n) {
        const int len = readLength(in);
        if (len < 0) return false;
        lengths[i++] = std::uint8_t(len);
        if (i == special) {
            const int zeros = int(in.get(2));
            if (i + zeros > n) return false;
            i += zeros; // lengths are already zero
        }
        if (in.overrun()) return false;
    }
    return d.build(lengths, nMax);
}

bool readLiteralTable(BitReader &in, const Decoder &t, Decoder &c)
{
    const int n = int(in.get(detail::CBIT));
    if (n == 0) {
        const int symbol = int(in.get(detail::CBIT));
        if (symbol >= detail::NC) return false;
        c.single(symbol);
        return !in.overrun();
    }
    if (n > detail::NC) return false;
    std::uint8_t lengths[detail::NC] = {};
    int i = 0;
    while (i < n) {
        const int s = t.read(in);
        if (s < 0 || in.overrun()) return false;
        if (s <= 2) {
            const int zeros = s == 0 ? 1 : s == 1 ? int(in.get(4)) + 3 : int(in.get(detail::CBIT)) + 20;
            if (i + zeros > n) return false;
            i += zeros;
        } else {
            lengths[i++] = std::uint8_t(s - 2);
        }
    }
    return !in.overrun() && c.build(lengths, detail::NC);
}

} // namespace

// What a Huffman stream's decoding carries from one piece to the next: the bit position, the
// current block's tables and codes left, a match not yet copied, and the window. The window is
// a ring of kMaxPiece bytes, at least as large as any method's dictionary, that starts out as
// spaces: a match from before the start of the file reads spaces, as other decoders give.
struct Unpacker::State {
    explicit State(const std::uint8_t *packed, std::size_t packedSize) : in(packed, packedSize)
    {
        std::fill(std::begin(ring), std::end(ring), std::uint8_t(0x20));
    }
    BitReader in;
    Decoder t, c, p;
    int np = 0;
    int pbit = 0;
    int codesLeft = 0;          // of the current block; 0: a block header comes next
    std::size_t matchLeft = 0;  // bytes of a match still to copy
    std::size_t distance = 0;
    std::size_t pos = 0;        // where the next byte goes in the ring
    std::uint8_t ring[kMaxPiece];
};

static_assert((Unpacker::kMaxPiece & (Unpacker::kMaxPiece - 1)) == 0, "the ring is indexed by a mask");
static_assert(Unpacker::kMaxPiece >= (std::size_t(1) << 16), "the ring holds the largest dictionary");

Unpacker::Unpacker(std::string_view method, const std::uint8_t *packed, std::size_t packedSize,
                   std::uint64_t originalSize)
    : m_packed(packed), m_originalSize(originalSize)
{
    if (isLhMethod(method, '0')) {
        m_stored = true;
        if (packedSize < originalSize) m_error = "stored data shorter than its size";
        return;
    }
    for (const Method &m : kMethods) {
        if (!isLhMethod(method, m.id)) continue;
        m_state.reset(new State(packed, packedSize));
        m_state->np = m.dicbit + 1;
        m_state->pbit = m.pbit;
        return;
    }
    m_error = "unsupported method";
}

Unpacker::~Unpacker() = default;

Unpacker::Step Unpacker::fail(const char *reason)
{
    m_error = reason;
    return Step::Broken;
}

Unpacker::Step Unpacker::next(const std::uint8_t *&piece, std::size_t &size)
{
    piece = nullptr;
    size = 0;
    if (!m_error.empty()) return Step::Broken;
    if (m_produced == m_originalSize) return Step::End;
    if (m_stored) {
        size = std::size_t(std::min<std::uint64_t>(m_originalSize - m_produced, kMaxPiece));
        piece = m_packed + m_produced;
        m_produced += size;
        return Step::Piece;
    }

    State &s = *m_state;
    if (s.pos == kMaxPiece) s.pos = 0; // the last piece ended at the ring's end
    const std::size_t start = s.pos;
    constexpr std::size_t mask = kMaxPiece - 1;
    // A piece ends at the ring's end or at the original size, whichever comes first.
    const std::size_t room = std::size_t(std::min<std::uint64_t>(kMaxPiece - start, m_originalSize - m_produced));
    const std::size_t end = start + room;
    BitReader &in = s.in;
    while (s.pos < end) {
        if (s.matchLeft > 0) {
            const std::size_t n = std::min(s.matchLeft, end - s.pos);
            for (std::size_t k = 0; k < n; ++k, ++s.pos)
                s.ring[s.pos] = s.ring[(s.pos - s.distance) & mask];
            s.matchLeft -= n;
            continue;
        }
        if (s.codesLeft == 0) {
            s.codesLeft = int(in.get(16));
            if (s.codesLeft == 0) return fail("empty block");
            if (!readSmallTable(in, detail::NT, detail::TBIT, 3, s.t)) return fail("bad temporary code table");
            if (!readLiteralTable(in, s.t, s.c)) return fail("bad literal/length code table");
            if (!readSmallTable(in, s.np, s.pbit, -1, s.p)) return fail("bad position code table");
        }
        --s.codesLeft;
        const int c = s.c.read(in);
        if (c < 0 || in.overrun()) return fail("truncated data");
        if (c < 256) {
            s.ring[s.pos++] = std::uint8_t(c);
            continue;
        }
        const int pc = s.p.read(in);
        if (pc < 0) return fail("truncated data");
        const std::size_t d = pc <= 1 ? std::size_t(pc) : ((std::size_t(1) << (pc - 1)) | in.get(pc - 1));
        if (in.overrun()) return fail("truncated data");
        // A match that runs past the original size is cut there: decoders stop at the size.
        s.matchLeft = std::size_t(c - 256 + detail::kMinMatch);
        s.distance = d + 1;
    }
    m_produced += room;
    if (m_produced == m_originalSize) s.matchLeft = 0;
    piece = s.ring + start;
    size = room;
    return Step::Piece;
}

bool decode(std::string_view method, const std::uint8_t *packed, std::size_t packedSize,
            std::uint64_t originalSize, Bytes &out, std::string *error)
{
    out.clear();
    Unpacker unpacker(method, packed, packedSize, originalSize);
    // A size field is not trusted with memory; the vector grows as data is produced.
    out.reserve(std::size_t(std::min<std::uint64_t>(originalSize, std::uint64_t(packedSize) * 64 + 65536)));
    const std::uint8_t *piece = nullptr;
    std::size_t size = 0;
    for (;;) {
        switch (unpacker.next(piece, size)) {
        case Unpacker::Step::Piece:
            out.insert(out.end(), piece, piece + size);
            continue;
        case Unpacker::Step::End:
            return true;
        case Unpacker::Step::Broken:
            if (error) *error = unpacker.error();
            out.clear();
            return false;
        }
    }
}

} // namespace lzh
