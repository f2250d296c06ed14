// Arbitrary bytes as an LZH archive (every member listed is extracted, whole and piece by
// piece, and both must agree) and as a bare packed stream: the first byte picks the method,
// the next two the original size in units of 64 bytes. Method 5 instead packs the rest and
// checks that it unpacks to itself.
#include "lzh/lzh.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Members may claim any size; a stream of single-symbol blocks really reaches gigabytes from
// a few bytes, which is not worth the fuzzer's memory.
constexpr std::uint64_t kMaxOutput = std::uint64_t(4) << 20;

const char *const kMethods[] = {"-lh0-", "-lh4-", "-lh5-", "-lh6-", "-lh7-"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const lzh::Listing listing = lzh::readMembers(data, size);
    for (const lzh::Member &m : listing.members) {
        if (m.originalSize > kMaxOutput) continue;
        lzh::Bytes out;
        std::string error;
        // A directory entry has no data, whatever size its header claims.
        const bool whole = lzh::extract(data, size, m, out, &error);
        if (whole && !m.isDirectory && out.size() != m.originalSize) std::abort();
        // Piece by piece: never more than one piece at a time, and the same bytes.
        lzh::MemberReader reader(data, size, m);
        const std::uint8_t *piece = nullptr;
        std::size_t n = 0;
        std::size_t at = 0;
        lzh::Unpacker::Step step;
        while ((step = reader.next(piece, n)) == lzh::Unpacker::Step::Piece) {
            if (n == 0 || n > lzh::Unpacker::kMaxPiece) std::abort();
            if (whole && (at + n > out.size() || !std::equal(piece, piece + n, out.begin() + std::ptrdiff_t(at))))
                std::abort();
            at += n;
        }
        if ((step == lzh::Unpacker::Step::End) != whole || (whole && at != out.size())) std::abort();
    }

    if (size < 3) return 0;
    const unsigned mode = data[0] % 6;
    const std::uint64_t originalSize = std::uint64_t(data[1] | data[2] << 8) * 64;
    const std::uint8_t *packed = data + 3;
    const std::size_t packedSize = size - 3;
    lzh::Bytes out;
    std::string error;
    if (mode < 5) {
        if (lzh::decode(kMethods[mode], packed, packedSize, originalSize, out, &error) &&
            out.size() != originalSize)
            std::abort();
        return 0;
    }
    const std::optional<lzh::Bytes> p = lzh::encodeLh5(packed, packedSize);
    if (!p) return 0;
    if (p->size() >= packedSize) std::abort();
    if (!lzh::decode("-lh5-", p->data(), p->size(), packedSize, out, &error)) std::abort();
    if (out != lzh::Bytes(packed, packed + packedSize)) std::abort();
    return 0;
}
