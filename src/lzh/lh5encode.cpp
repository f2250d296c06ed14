#include "lzh/lzh.h"

#include "lzh/bitio.h"
#include "lzh/huffman.h"

#include <algorithm>
#include <queue>

namespace lzh {

namespace {

using detail::BitWriter;
using detail::kMaxCodeLength;
using detail::kMaxMatch;
using detail::kMinMatch;

constexpr int kDicBit = 13;
constexpr int kWindow = 1 << kDicBit;
constexpr int kNP = kDicBit + 1;
constexpr int kPBit = 4;
constexpr int kHashBits = 15;
constexpr int kMaxChain = 1024; // candidates tried per position
constexpr int kNiceLength = 64; // a match this long ends the search
constexpr int kLazyLength = 32; // after a match this long the next byte is tried less hard
constexpr int kFarThree = 4096; // a 3-byte match further back costs more than three literals
constexpr std::size_t kBlockCodes = 0x2000;

struct Command {
    std::uint16_t symbol;   // 0..255 literal, 256 + length - 3 match
    std::uint16_t distance; // match: distance - 1
};

int positionSymbol(unsigned d)
{
    int c = 0;
    while (d) {
        ++c;
        d >>= 1;
    }
    return c;
}

// Code lengths of at most 16 bits from frequencies; a code of two or more symbols is
// complete. Returns how many symbols are used. Depths over the limit are rare and are
// cured by flattening the frequencies until the tree is shallow enough.
int buildLengths(const std::uint32_t *freq, int n, std::uint8_t *lengths)
{
    std::fill(lengths, lengths + n, std::uint8_t(0));
    std::vector<std::uint32_t> weight(freq, freq + n);
    int used = 0;
    for (int i = 0; i < n; ++i)
        used += freq[i] ? 1 : 0;
    if (used < 2) {
        for (int i = 0; i < n; ++i)
            if (freq[i]) lengths[i] = 1;
        return used;
    }
    std::vector<int> parent(std::size_t(2 * n), -1);
    for (;;) {
        using Node = std::pair<std::uint64_t, int>; // weight, node
        std::priority_queue<Node, std::vector<Node>, std::greater<Node>> heap;
        for (int i = 0; i < n; ++i)
            if (weight[i]) heap.push({weight[i], i});
        int next = n;
        while (heap.size() > 1) {
            const Node a = heap.top();
            heap.pop();
            const Node b = heap.top();
            heap.pop();
            parent[std::size_t(a.second)] = next;
            parent[std::size_t(b.second)] = next;
            heap.push({a.first + b.first, next++});
        }
        parent[std::size_t(next - 1)] = -1;
        std::vector<int> depth(std::size_t(next), 0);
        for (int k = next - 2; k >= 0; --k)
            if (parent[std::size_t(k)] >= 0)
                depth[std::size_t(k)] = depth[std::size_t(parent[std::size_t(k)])] + 1;
        int deepest = 0;
        for (int i = 0; i < n; ++i)
            if (weight[i]) deepest = std::max(deepest, depth[std::size_t(i)]);
        if (deepest <= kMaxCodeLength) {
            for (int i = 0; i < n; ++i)
                if (weight[i]) lengths[i] = std::uint8_t(depth[std::size_t(i)]);
            return used;
        }
        for (int i = 0; i < n; ++i)
            if (weight[i]) weight[i] = (weight[i] >> 1) | 1;
    }
}

// 3 bits for 0..6; 7 and more as 111, then one more 1 per step beyond 7, then a 0.
void putLength(BitWriter &out, int len)
{
    if (len <= 6) {
        out.put(std::uint32_t(len), 3);
    } else {
        out.put(7, 3);
        out.put(((1u << (len - 7)) - 1) << 1, len - 6);
    }
}

void putSmallTable(BitWriter &out, const std::uint8_t *lengths, int nMax, int nBits, int special)
{
    int n = nMax;
    while (n > 0 && lengths[n - 1] == 0)
        --n;
    out.put(std::uint32_t(n), nBits);
    for (int i = 0; i < n;) {
        putLength(out, lengths[i++]);
        if (i == special) {
            int zeros = 0;
            while (zeros < 3 && i + zeros < n && lengths[i + zeros] == 0)
                ++zeros;
            out.put(std::uint32_t(zeros), 2);
            i += zeros;
        }
    }
}

// The literal/length code lengths as symbols of the temporary code: 0 one zero, 1 + 4 bits
// 3..18 zeros, 2 + 9 bits 20..531 zeros, s a length of s - 2.
template <typename Emit> void codeLiteralLengths(const std::uint8_t *lengths, int n, Emit emit)
{
    for (int i = 0; i < n;) {
        if (lengths[i]) {
            emit(lengths[i] + 2, 0, 0);
            ++i;
            continue;
        }
        int k = 0;
        while (i + k < n && lengths[i + k] == 0)
            ++k;
        i += k;
        if (k <= 2) {
            for (int j = 0; j < k; ++j)
                emit(0, 0, 0);
        } else if (k <= 18) {
            emit(1, std::uint32_t(k - 3), 4);
        } else if (k == 19) {
            emit(0, 0, 0);
            emit(1, 15, 4);
        } else {
            emit(2, std::uint32_t(k - 20), detail::CBIT);
        }
    }
}

void putBlock(BitWriter &out, const std::vector<Command> &commands)
{
    std::uint32_t cFreq[detail::NC] = {};
    std::uint32_t pFreq[kNP] = {};
    for (const Command &c : commands) {
        cFreq[c.symbol]++;
        if (c.symbol >= 256) pFreq[positionSymbol(c.distance)]++;
    }
    std::uint8_t cLen[detail::NC];
    std::uint8_t pLen[kNP];
    std::uint16_t cCode[detail::NC];
    std::uint16_t pCode[kNP];
    const int cUsed = buildLengths(cFreq, detail::NC, cLen);
    const int pUsed = buildLengths(pFreq, kNP, pLen);

    out.put(std::uint32_t(commands.size()), 16);
    if (cUsed == 1) {
        const int symbol = int(std::find(cLen, cLen + detail::NC, 1) - cLen);
        out.put(0, detail::TBIT);
        out.put(0, detail::TBIT);
        out.put(0, detail::CBIT);
        out.put(std::uint32_t(symbol), detail::CBIT);
        cLen[symbol] = 0; // decoded with no bits
    } else {
        int n = detail::NC;
        while (n > 0 && cLen[n - 1] == 0)
            --n;
        std::uint32_t tFreq[detail::NT] = {};
        codeLiteralLengths(cLen, n, [&](int s, std::uint32_t, int) { tFreq[s]++; });
        std::uint8_t tLen[detail::NT];
        std::uint16_t tCode[detail::NT];
        if (buildLengths(tFreq, detail::NT, tLen) == 1) {
            const int symbol = int(std::find(tLen, tLen + detail::NT, 1) - tLen);
            out.put(0, detail::TBIT);
            out.put(std::uint32_t(symbol), detail::TBIT);
            tLen[symbol] = 0;
        } else {
            putSmallTable(out, tLen, detail::NT, detail::TBIT, 3);
        }
        detail::canonicalCodes(tLen, detail::NT, tCode);
        out.put(std::uint32_t(n), detail::CBIT);
        codeLiteralLengths(cLen, n, [&](int s, std::uint32_t extra, int bits) {
            out.put(tCode[s], tLen[s]);
            if (bits) out.put(extra, bits);
        });
        detail::canonicalCodes(cLen, detail::NC, cCode);
    }
    if (pUsed <= 1) {
        const int symbol = pUsed ? int(std::find(pLen, pLen + kNP, 1) - pLen) : 0;
        out.put(0, kPBit);
        out.put(std::uint32_t(symbol), kPBit);
        std::fill(pLen, pLen + kNP, std::uint8_t(0));
    } else {
        putSmallTable(out, pLen, kNP, kPBit, -1);
        detail::canonicalCodes(pLen, kNP, pCode);
    }

    for (const Command &c : commands) {
        if (cLen[c.symbol]) out.put(cCode[c.symbol], cLen[c.symbol]);
        if (c.symbol < 256) continue;
        const int ps = positionSymbol(c.distance);
        if (pLen[ps]) out.put(pCode[ps], pLen[ps]);
        if (ps > 1) out.put(c.distance & ((1u << (ps - 1)) - 1), ps - 1);
    }
}

// LZSS over hash chains: the chains link earlier positions by a hash of their first 4 bytes,
// which keeps them short in rich text full of escapes sharing 3 bytes; a second table keeps the
// latest position of each 3-byte string for the shortest matches.
class Matcher {
public:
    Matcher(const std::uint8_t *data, std::size_t size)
        : m_data(data), m_size(size), m_head(std::size_t(1) << kHashBits, -1),
          m_head3(std::size_t(1) << kHashBits, -1), m_prev(kWindow, -1)
    {
    }

    // Enters pos and returns the length of the longest match (0 for none) and its distance.
    int insertAndMatch(std::size_t pos, int chain, unsigned &distance)
    {
        const int room = int(std::min<std::size_t>(kMaxMatch, m_size - pos));
        if (room < kMinMatch) return 0;
        const std::int32_t self = std::int32_t(pos);
        const std::uint8_t *here = m_data + pos;
        int best = 0;
        const std::uint32_t h3 = hash(here, 3);
        const std::int32_t c3 = m_head3[h3];
        m_head3[h3] = self;
        if (c3 >= 0 && self - c3 <= kWindow && std::equal(here, here + 3, m_data + c3)) {
            best = 3;
            distance = unsigned(self - c3);
        }
        if (room < 4) return best;
        const std::uint32_t h = hash(here, 4);
        std::int32_t cand = m_head[h];
        m_prev[pos & (kWindow - 1)] = cand;
        m_head[h] = self;
        const int nice = std::min(room, kNiceLength);
        while (cand >= 0 && self - cand <= kWindow && chain-- > 0) {
            const std::uint8_t *there = m_data + cand;
            if (there[best] == here[best] && there[0] == here[0] && there[1] == here[1] &&
                there[2] == here[2]) {
                int len = 3;
                while (len < room && there[len] == here[len])
                    ++len;
                if (len > best) {
                    best = len;
                    distance = unsigned(self - cand);
                    if (len >= nice) break;
                }
            }
            const std::int32_t next = m_prev[std::size_t(cand) & (kWindow - 1)];
            if (next >= cand) break;
            cand = next;
        }
        return best;
    }

private:
    static std::uint32_t hash(const std::uint8_t *p, int n)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | p[i];
        return (v * 2654435761u) >> (32 - kHashBits);
    }

    const std::uint8_t *m_data;
    std::size_t m_size;
    std::vector<std::int32_t> m_head;
    std::vector<std::int32_t> m_head3;
    std::vector<std::int32_t> m_prev;
};

} // namespace

std::optional<Bytes> encodeLh5(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) return std::nullopt;
    Bytes packed;
    packed.reserve(size / 2);
    BitWriter out(packed);
    std::vector<Command> block;
    block.reserve(kBlockCodes);
    auto emit = [&](Command c) {
        block.push_back(c);
        if (block.size() == kBlockCodes) {
            putBlock(out, block);
            block.clear();
        }
    };
    auto literal = [&](std::size_t pos) { emit({data[pos], 0}); };
    auto match = [&](int length, unsigned distance) {
        emit({std::uint16_t(256 + length - kMinMatch), std::uint16_t(distance - 1)});
    };

    // One step of lazy evaluation: the match found at a byte is coded only when the next byte
    // offers no longer one; otherwise the byte goes out as a literal.
    Matcher matcher(data, size);
    int prevLen = 0;
    unsigned prevDist = 0;
    bool pending = false; // data[pos - 1] is not yet coded
    std::size_t pos = 0;
    while (pos < size) {
        if (packed.size() >= size) return std::nullopt;
        unsigned dist = 0;
        int len = matcher.insertAndMatch(pos, prevLen >= kLazyLength ? kMaxChain / 8 : kMaxChain, dist);
        if (len == kMinMatch && dist > kFarThree) len = 0;
        if (pending && prevLen >= kMinMatch && len <= prevLen) {
            match(prevLen, prevDist);
            const std::size_t end = pos - 1 + std::size_t(prevLen);
            unsigned unused;
            for (++pos; pos < end; ++pos)
                matcher.insertAndMatch(pos, 0, unused);
            prevLen = 0;
            pending = false;
            continue;
        }
        if (pending) literal(pos - 1);
        pending = true;
        prevLen = len;
        prevDist = dist;
        ++pos;
    }
    if (pending) literal(pos - 1);
    if (!block.empty()) putBlock(out, block);
    out.flush();
    if (packed.size() >= size) return std::nullopt;
    return packed;
}

} // namespace lzh
