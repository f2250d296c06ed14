/*
 * Reads LZH archive images into member lists, unpacks single members, and builds updated archives
 * in memory. Parsing goes from parseArchive through parseHeader to the extended-header walk. The
 * offsets and sizes stored in a Member point into the same image, so that image is needed again
 * for unpacking. Unpacking streams pieces through MemberReader, which compares the CRC at the end.
 * An update parses the old image, chooses per file between the stored member and a freshly written
 * level-2 one, then joins the chosen byte ranges behind the original prefix. Failures are reported
 * through error strings and empty results.
 */
#include "lzh/header.h"

#include <algorithm>
#include <ctime>

namespace lzh {

namespace {

// A self-extractor's program is searched this far for the first header, as lhasa does.
constexpr std::uint64_t kPrefixScanLimit = 256 * 1024;

// Seconds from 1601-01-01 (FILETIME's epoch) to 1970-01-01.
constexpr std::int64_t kFileTimeEpochOffset = 11644473600;

constexpr std::uint32_t kCodePage932 = 932;

} // namespace

namespace detail {

namespace {

// Tells whether b starts a double-byte character in code page 932. Bytes A0 to DF lie between the
// two ranges and stand alone, so they must not swallow the byte after them.
bool isLeadByte(std::uint8_t b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Builds the value byte by byte, so neither the alignment of p nor the host's byte order matters.
// The little-endian readers check no bounds; the caller must have done so.
std::uint16_t le16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t *p)
{
    // Widened before shifting: a top byte of 0x80 or more shifted left by 24 as a plain int would
    // not fit.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

std::uint64_t le64(const std::uint8_t *p)
{
    return std::uint64_t(le32(p)) | (std::uint64_t(le32(p + 4)) << 32);
}

std::string at(std::uint64_t offset, const char *what)
{
    return "broken header at offset " + std::to_string(offset) + ": " + what;
}

// A level-0 path: '\' or '/' separate the components, except the trail byte of a double-byte
// character (表 is 95 5C).
void splitLevel0Path(const std::uint8_t *p, std::size_t n, Member &m)
{
    // Starts with one empty component so that back() is valid from the first byte. The last
    // component becomes the name and the rest the directory: a\b\c.txt gives directory a/b and
    // name c.txt, and a path ending in a separator leaves the name empty.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < n; ++i) {
        // A lead byte that ends the path has no partner and is copied alone by the last branch.
        if (isLeadByte(p[i]) && i + 1 < n) {
            parts.back() += char(p[i]);
            parts.back() += char(p[++i]);
        } else if (p[i] == '\\' || p[i] == '/') {
            parts.emplace_back();
        } else {
            parts.back() += char(p[i]);
        }
    }
    m.name = parts.back();
    parts.pop_back();
    for (const std::string &part : parts) {
        if (part.empty()) continue; // a leading separator (absolute path) or a doubled one
        if (!m.directory.empty()) m.directory += '/';
        m.directory += part;
    }
}

// Extended header 0x02: components separated by 0xFF, normally with a trailing 0xFF.
std::string directoryFromExt(const std::uint8_t *p, std::size_t n)
{
    std::string dir, part;
    // Joins the collected component to dir. Empty components are dropped, so a leading or doubled
    // 0xFF adds no slash.
    auto flush = [&] {
        if (part.empty()) return;
        if (!dir.empty()) dir += '/';
        dir += part;
        part.clear();
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == 0xFF)
            flush();
        else
            part += char(p[i]);
    }
    // Picks up the last component when no 0xFF follows it; after a trailing 0xFF the part is empty
    // and nothing happens.
    flush();
    return dir;
}

// What the extended headers supplied. The optionals separate an absent field from a stored zero,
// since a present one overrides the base header. When a type occurs twice the later one wins,
// except for crcAt, which keeps the first.
struct ExtInfo {
    std::optional<std::string> name;
    std::optional<std::string> directory;
    std::optional<std::uint32_t> unixTime;     // 0x54
    std::optional<std::int64_t> fileTimeWrite; // 0x41, Unix seconds
    std::optional<std::uint64_t> packed64, original64;
    std::optional<std::uint64_t> crcAt; // offset of the header CRC's two bytes
    int codePage = 0;
};

// Walks an extended-header chain whose first header starts at cur and is firstSize bytes long.
// Size fields are width (2 or 4) bytes; every header must end at or before limit. On success
// end is the offset after the last header.
bool walkExtHeaders(const std::uint8_t *a, std::uint64_t cur, std::uint64_t firstSize, int width,
                    std::uint64_t limit, std::uint64_t headerStart, ExtInfo &info, std::uint64_t &end,
                    std::string &error)
{
    // A header's size counts its type byte, its data and the trailing field with the next header's
    // size. With width 2, a size of 7 means 1 type byte, 4 data bytes and 2 size bytes; a next
    // size of 0 ends the chain.
    std::uint64_t next = firstSize;
    while (next != 0) {
        // This minimum keeps n below from wrapping around and makes the walk advance on each pass.
        if (next < std::uint64_t(1 + width)) {
            error = at(headerStart, "extended header too short");
            return false;
        }
        // Compared by subtraction because cur + next could overflow. It relies on cur not being
        // beyond limit, which holds at the start through the caller's checks and afterwards
        // through this one.
        if (next > limit - cur) {
            error = at(headerStart, "extended header runs past the header");
            return false;
        }
        const std::uint8_t *p = a + cur;
        const std::uint8_t *data = p + 1;
        const std::size_t n = std::size_t(next - 1 - width);
        switch (p[0]) {
        case 0x00:
            if (n >= 2 && !info.crcAt) info.crcAt = cur + 1;
            break;
        case 0x01:
            info.name = std::string(reinterpret_cast<const char *>(data), n);
            break;
        case 0x02:
            info.directory = directoryFromExt(data, n);
            break;
        case 0x41:
            // The block holds three 8-byte FILETIME values and the middle one is the write time.
            // They count 100 ns units, so dividing by 10000000 gives whole seconds before the
            // epoch is shifted.
            if (n >= 24) {
                const std::uint64_t ft = le64(data + 8);
                info.fileTimeWrite = std::int64_t(ft / 10000000) - kFileTimeEpochOffset;
            }
            break;
        case 0x42:
            // Sizes for members whose 32-bit fields are too small; parseHeader applies them at
            // levels 2 and 3.
            if (n >= 16) {
                info.packed64 = le64(data);
                info.original64 = le64(data + 8);
            }
            break;
        case 0x46:
            if (n >= 4) info.codePage = int(le32(data));
            break;
        case 0x54:
            if (n >= 4) info.unixTime = le32(data);
            break;
        default:
            break; // comments, attributes, Unix modes, owners, OS/2 blocks: not needed
        }
        // The order matters: cur moves past this header first, and the next size is then read from
        // the last width bytes just passed.
        cur += next;
        next = width == 2 ? le16(a + cur - 2) : le32(a + cur - 4);
    }
    end = cur;
    return true;
}

// The stored CRC was computed while its own two bytes were zero. Feeding the part before, two
// zeros and the part after gives the same result without copying the header. The range must
// include level-2 and level-3 padding.
bool headerCrcMatches(const std::uint8_t *a, std::uint64_t start, std::uint64_t end, std::uint64_t crcAt)
{
    static const std::uint8_t zeros[2] = {0, 0};
    std::uint16_t crc = crc16(a + start, std::size_t(crcAt - start));
    crc = crc16(zeros, 2, crc);
    crc = crc16(a + crcAt + 2, std::size_t(end - crcAt - 2), crc);
    return crc == le16(a + crcAt);
}

// Reads the header at pos. On success the member is complete and its data lies inside the image.
bool parseHeader(const std::uint8_t *a, std::uint64_t size, std::uint64_t pos, ParsedMember &out,
                 std::string &error)
{
    // pos must not exceed size. The 22 bytes demanded here reach offset 21, the name length of
    // levels 0 and 1; the level byte at offset 20 has the same place in all four layouts and
    // selects the branch.
    const std::uint64_t avail = size - pos;
    if (avail < 22) {
        error = at(pos, "truncated");
        return false;
    }
    const std::uint8_t *h = a + pos;
    Member m;
    m.headerOffset = pos;
    m.level = h[20];
    m.method.assign(reinterpret_cast<const char *>(h + 2), 5);
    m.packedSize = le32(h + 7);
    m.originalSize = le32(h + 11);
    const std::uint32_t stamp = le32(h + 15);
    std::optional<std::uint32_t> dosTime;
    ExtInfo ext;
    std::uint64_t headerEnd = 0;

    if (m.level == 0 || m.level == 1) {
        // The first byte counts what follows the size and checksum bytes, so a stored 30 means a
        // base header of 32 bytes.
        const std::uint64_t base = std::uint64_t(h[0]) + 2;
        if (base > avail) {
            error = at(pos, "truncated");
            return false;
        }
        // The checksum is the sum modulo 256 of the bytes from offset 2 to the end of the base
        // header.
        std::uint8_t sum = 0;
        for (std::uint64_t i = 2; i < base; ++i)
            sum = std::uint8_t(sum + h[i]);
        if (sum != h[1]) {
            error = at(pos, "checksum error");
            return false;
        }
        const std::uint64_t n = h[21];
        // Level 0 needs 22 fixed bytes, the name and a 2-byte CRC. Level 1 adds the system byte
        // and the 2-byte size of the first extended header, so a 5-byte name needs a base of at
        // least 32.
        if (base < (m.level == 0 ? 24 : 27) + n) {
            error = at(pos, "name longer than the header");
            return false;
        }
        m.crc = le16(h + 22 + n);
        dosTime = stamp;
        if (m.level == 0) {
            splitLevel0Path(h + 22, std::size_t(n), m);
            // LHa for UNIX's extended area: 'U', version, Unix time, mode, uid, gid.
            const std::uint64_t extra = base - 24 - n;
            // Six bytes cover the marker, the version and the 4-byte time, which is as far as this
            // reads.
            if (extra >= 6 && h[24 + n] == 'U') {
                ext.unixTime = le32(h + 24 + n + 2);
            }
            headerEnd = pos + base;
        } else {
            // Level 1 keeps the name whole, without splitting; a directory comes from extended
            // header 0x02.
            m.name.assign(reinterpret_cast<const char *>(h + 22), std::size_t(n));
            m.os = h[24 + n];
            // The skip size at offset 7 counts the extended headers and the data.
            if (!walkExtHeaders(a, pos + base, le16(h + base - 2), 2, size, pos, ext, headerEnd, error))
                return false;
            const std::uint64_t extBytes = headerEnd - pos - base;
            // Must precede the unsigned subtraction below, which would otherwise wrap to a huge
            // size. A skip size of 100 with 30 bytes of extended headers leaves 70 bytes of data.
            if (extBytes > m.packedSize) {
                error = at(pos, "extended headers larger than the skip size");
                return false;
            }
            m.packedSize -= extBytes;
        }
    } else if (m.level == 2 || m.level == 3) {
        std::uint64_t total, first, chainStart;
        const int width = m.level == 2 ? 2 : 4;
        if (m.level == 2) {
            if (avail < 26) {
                error = at(pos, "truncated");
                return false;
            }
            // Level 2 stores the whole header's length in its first two bytes. Level 3 has the
            // word size 4 there and keeps a 4-byte length at offset 24.
            total = le16(h);
            first = le16(h + 24);
            chainStart = 26;
        } else {
            if (avail < 32 || le16(h) != 4) {
                error = at(pos, avail < 32 ? "truncated" : "unknown level-3 word size");
                return false;
            }
            total = le32(h + 24);
            first = le32(h + 28);
            chainStart = 32;
        }
        // Keeps the chain's start within the limit passed to walkExtHeaders, as its subtraction
        // requires.
        if (total < chainStart) {
            error = at(pos, "header size too small");
            return false;
        }
        if (total > avail) {
            error = at(pos, "truncated");
            return false;
        }
        m.crc = le16(h + 21);
        m.os = h[23];
        // Levels 2 and 3 store Unix seconds, so dosTime stays unset and an update compares exact
        // times.
        m.mtime = stamp;
        // Anything between the end of the chain and the header size is padding (LHa for UNIX
        // adds one byte so that the size's low byte is never 0).
        std::uint64_t chainEnd = 0;
        if (!walkExtHeaders(a, pos + chainStart, first, width, pos + total, pos, ext, chainEnd, error))
            return false;
        // Taken from the stated size and not from chainEnd, so that padding is covered by the
        // header CRC and skipped before the data.
        headerEnd = pos + total;
        if (ext.packed64) m.packedSize = *ext.packed64;
        if (ext.original64) m.originalSize = *ext.original64;
    } else {
        error = at(pos, "unknown header level");
        return false;
    }

    // Has to wait until headerEnd is known, because the CRC runs from the header's first byte to
    // that offset.
    if (ext.crcAt && !headerCrcMatches(a, pos, headerEnd, *ext.crcAt)) {
        error = at(pos, "header CRC error");
        return false;
    }
    // Names from extended headers replace those of the base header.
    if (ext.name) m.name = *ext.name;
    if (ext.directory) m.directory = *ext.directory;
    m.codePage = ext.codePage;
    if (m.level <= 1) {
        // The Unix time of an extended header is exact; the MS-DOS one is only a fallback.
        if (ext.unixTime) {
            m.mtime = *ext.unixTime;
            // Clearing dosTime tells updateArchive that this time is exact and must not be
            // compared in 2-second steps.
            dosTime.reset();
        } else if (ext.fileTimeWrite) {
            m.mtime = *ext.fileTimeWrite;
            dosTime.reset();
        } else {
            m.mtime = fromDosTime(*dosTime);
        }
    }
    // By character, not against a literal: see isLhMethod in lhdecode.cpp.
    const std::string &id = m.method;
    m.isDirectory = id.size() == 5 && id[0] == '-' && id[1] == 'l' && id[2] == 'h' && id[3] == 'd' && id[4] == '-';
    m.dataOffset = headerEnd;
    // Together with the header checks this keeps the next member's position within the image, so
    // parseArchive can go on from it without a further test.
    if (m.packedSize > size - headerEnd) {
        error = at(pos, "member data runs past the end of the archive");
        return false;
    }
    // Written on success alone; after a failure out is as the caller left it.
    out.member = std::move(m);
    out.dosTime = dosTime;
    return true;
}

// A cheap test for the two dashes around the method name. pos must not exceed size. Asking for 21
// bytes also makes the level byte at offset 20 readable for isUnpaddedLevel2.
bool looksLikeMethod(const std::uint8_t *a, std::uint64_t size, std::uint64_t pos)
{
    return size - pos >= 21 && a[pos + 2] == '-' && a[pos + 6] == '-';
}

// An unpadded level-2 header whose size is a multiple of 256 starts with a 0 byte, like the
// end mark; other readers take it as a header when a level-2 header follows.
bool isUnpaddedLevel2(const std::uint8_t *a, std::uint64_t size, std::uint64_t pos)
{
    // A header of 512 bytes starts with 00 02: the second byte is not 0, which sets it apart from
    // a plain end mark.
    return looksLikeMethod(a, size, pos) && a[pos + 1] != 0 && a[pos + 20] == 2;
}

} // namespace

std::uint32_t toDosTime(std::int64_t unixTime)
{
    std::time_t t = std::time_t(unixTime);
    std::tm tm{};
#ifdef _WIN32
    if (localtime_s(&tm, &t) != 0) return 0x00210000; // 1980-01-01 00:00:00
#else
    if (!localtime_r(&t, &tm)) return 0x00210000;
#endif
    // tm_year counts from 1900, so 80 is 1980, the first year the format can hold.
    if (tm.tm_year < 80) return 0x00210000;
    if (tm.tm_year > 207) return 0xFF9FBF7D; // 2107-12-31 23:59:58
    // Year, month, day, hour, minute and half-seconds go from the highest bits to the lowest, so
    // comparing two values as numbers compares them in time. 1980-01-01 00:00 is 1 << 21 | 1 <<
    // 16, or 0x00210000. Odd seconds round down.
    return std::uint32_t(tm.tm_year - 80) << 25 | std::uint32_t(tm.tm_mon + 1) << 21 |
           std::uint32_t(tm.tm_mday) << 16 | std::uint32_t(tm.tm_hour) << 11 | std::uint32_t(tm.tm_min) << 5 |
           std::uint32_t(tm.tm_sec / 2);
}

std::int64_t fromDosTime(std::uint32_t dos)
{
    std::tm tm{};
    tm.tm_sec = int(dos & 0x1F) * 2;
    tm.tm_min = int(dos >> 5 & 0x3F);
    tm.tm_hour = int(dos >> 11 & 0x1F);
    tm.tm_mday = int(dos >> 16 & 0x1F);
    tm.tm_mon = int(dos >> 21 & 0x0F) - 1;
    tm.tm_year = int(dos >> 25) + 80;
    // Leaves it to mktime to decide whether daylight saving time applied on that local date.
    tm.tm_isdst = -1;
    // mktime normalises fields out of range, so a stored month of 0 becomes December of the year
    // before. A time it cannot represent is returned as 0.
    const std::time_t t = std::mktime(&tm);
    return t == std::time_t(-1) ? 0 : std::int64_t(t);
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = std::uint8_t(a[i]), y = std::uint8_t(b[i]);
        if (isLeadByte(x) && i + 1 < a.size()) {
            // The lead bytes must match as well, which keeps both names on the same character
            // boundaries. 83 41 and 83 61 stay different although 41 and 61 alone are A and a.
            if (x != y || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        const auto lower = [](std::uint8_t c) { return c >= 'A' && c <= 'Z' ? std::uint8_t(c + 32) : c; };
        if (lower(x) != lower(y)) return false;
    }
    return true;
}

ParsedListing parseArchive(const std::uint8_t *a, std::size_t size)
{
    ParsedListing listing;
    const std::uint64_t n = size;
    std::string error;
    // updateArchive produces this single end mark when there is nothing to store. Without the test
    // it would be searched for a header and reported as no archive.
    if (n == 1 && a[0] == 0) return listing; // an archive with no members
    if (!looksLikeMethod(a, n, 0)) {
        // A self-extractor: its program comes first.
        ParsedMember probe;
        const std::uint64_t limit = std::min(n, kPrefixScanLimit);
        bool found = false;
        // Offset 0 has already failed. A candidate must pass a complete parseHeader, so a chance
        // method-like string in the program is unlikely to be taken for the start. The limit
        // applies to where the header begins, not to where it ends.
        for (std::uint64_t p = 1; p < limit && !found; ++p) {
            if (a[p] != 0 && looksLikeMethod(a, n, p) && a[p + 3] == 'l' &&
                parseHeader(a, n, p, probe, error)) {
                listing.start = p;
                found = true;
            }
        }
        if (!found) {
            listing.error = "no LZH archive";
            return listing;
        }
    }
    std::uint64_t pos = listing.start;
    while (pos < n) {
        // Reading stops at the end mark or at the end of the image, so an archive without an end
        // mark is accepted too.
        if (a[pos] == 0 && !isUnpaddedLevel2(a, n, pos)) break;
        ParsedMember pm;
        if (!parseHeader(a, n, pos, pm, error)) {
            // Members read before the damage stay in the listing beside the error, so a caller can
            // still use them.
            listing.error = error;
            break;
        }
        // The next header follows directly after the data. A parsed header has a length above 0,
        // so pos grows and the loop ends.
        pos = pm.member.dataOffset + pm.member.packedSize;
        listing.members.push_back(std::move(pm));
    }
    return listing;
}

} // namespace detail

// Drops the MS-DOS times that matter to updates alone. A non-empty error may come with members,
// namely those before the damage.
Listing readMembers(const std::uint8_t *archive, std::size_t size)
{
    detail::ParsedListing parsed = detail::parseArchive(archive, size);
    Listing listing;
    listing.start = parsed.start;
    listing.error = std::move(parsed.error);
    listing.members.reserve(parsed.members.size());
    for (detail::ParsedMember &pm : parsed.members)
        listing.members.push_back(std::move(pm.member));
    return listing;
}

namespace {

// The first comparison must come first: it keeps the subtraction in the second from wrapping
// around.
bool dataInside(std::size_t size, const Member &m)
{
    return m.dataOffset <= size && m.packedSize <= size - m.dataOffset;
}

} // namespace

// A member that does not fit this image gives the unpacker a null pointer and size 0. The error
// set in the body then makes next() return before the unpacker is used.
MemberReader::MemberReader(const std::uint8_t *archive, std::size_t size, const Member &m)
    : m_unpacker(m.method, dataInside(size, m) ? archive + m.dataOffset : nullptr,
                 dataInside(size, m) ? std::size_t(m.packedSize) : 0, m.originalSize),
      m_expected(m.crc), m_directory(m.isDirectory)
{
    if (!dataInside(size, m)) m_error = "member data lies outside the archive";
}

// Pieces are handed out before the CRC can be judged, since it is complete at the end alone. A
// caller must therefore treat what it received as unconfirmed until End arrives.
Unpacker::Step MemberReader::next(const std::uint8_t *&piece, std::size_t &size)
{
    piece = nullptr;
    size = 0;
    if (!m_error.empty()) return Unpacker::Step::Broken;
    // A directory has no contents, so it ends at once without a CRC comparison.
    if (m_directory) return Unpacker::Step::End;
    const Unpacker::Step step = m_unpacker.next(piece, size);
    if (step == Unpacker::Step::Piece) m_crc = crc16(piece, size, m_crc);
    if (step == Unpacker::Step::End && m_crc != m_expected) {
        // The stored error also makes later calls return Broken.
        m_error = "CRC error";
        return Unpacker::Step::Broken;
    }
    return step;
}

// Collects the pieces of one member in out. On failure out is emptied, so a partly unpacked or
// mismatching file is not left to the caller; error may be null.
bool extract(const std::uint8_t *archive, std::size_t size, const Member &m, Bytes &out, std::string *error)
{
    out.clear();
    MemberReader reader(archive, size, m);
    const std::uint8_t *piece = nullptr;
    std::size_t n = 0;
    for (;;) {
        switch (reader.next(piece, n)) {
        case Unpacker::Step::Piece:
            out.insert(out.end(), piece, piece + n);
            continue;
        case Unpacker::Step::End:
            return true;
        case Unpacker::Step::Broken:
            if (error) *error = reader.error();
            out.clear();
            return false;
        }
    }
}

namespace {

// Writes the low 16 bits, low byte first, and drops the rest; callers keep the value in range. The
// wider writers build on it, low half first.
void put16(Bytes &b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}

void put32(Bytes &b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void put64(Bytes &b, std::uint64_t v)
{
    put32(b, std::uint32_t(v));
    put32(b, std::uint32_t(v >> 32));
}

// Fixed part of our header: base 26, code page 7, name 3 + n, times 27, CRC 5 (+ 1 info byte).
constexpr std::size_t kHeaderWithoutName = 26 + 7 + 3 + 27 + 5;
// The level-2 size field has 16 bits, which limits the header and with it the name.
constexpr std::size_t kMaxHeader = 0xFFFF;

} // namespace

Bytes writeMember(const NewFile &file)
{
    const std::size_t n = file.name.size();
    // An empty result means refusal and cannot be confused with a member, which has at least its
    // header. The name may have up to 65535 - 68 - 1 = 65466 bytes, and the data must fit the
    // 32-bit size fields.
    if (n > kMaxHeader - kHeaderWithoutName - 1 || file.data.size() > 0xFFFFFFFFu) return {};

    std::optional<Bytes> packed;
    // encodeLh5 gives nothing when packing does not make the data smaller; the bytes are then
    // stored as they are under -lh0-.
    if (!file.data.empty()) packed = encodeLh5(file.data.data(), file.data.size());
    const Bytes &payload = packed ? *packed : file.data;

    // A header whose size has a low byte of 0 would read as the end mark. Padding after the
    // chain is what one widely used reader gets wrong, so the CRC header's information byte is
    // left out instead.
    std::size_t total = kHeaderWithoutName + n + 1;
    // A 187-byte name gives 68 + 187 + 1 = 256, whose low byte is 0, so the byte is left out and
    // the header has 255 bytes.
    const bool infoByte = (total & 0xFF) != 0;
    if (!infoByte) --total;

    // Times before 1970 become 0 and those beyond 32 bits the largest value, because the header
    // field is unsigned and 4 bytes wide.
    const std::uint32_t stamp = std::uint32_t(std::clamp<std::int64_t>(file.mtime, 0, 0xFFFFFFFF));
    const std::uint64_t fileTime = (std::uint64_t(stamp) + kFileTimeEpochOffset) * 10000000;

    Bytes out;
    out.reserve(total + payload.size());
    put16(out, std::uint32_t(total));
    const char *method = packed ? "-lh5-" : "-lh0-";
    out.insert(out.end(), method, method + 5);
    put32(out, std::uint32_t(payload.size()));
    put32(out, std::uint32_t(file.data.size()));
    put32(out, stamp);
    out.push_back(0x20);
    out.push_back(2);
    // Taken over the unpacked data, as MemberReader compares it after unpacking.
    put16(out, crc16(file.data.data(), file.data.size()));
    out.push_back('M');
    // Each size written from here on belongs to the header that follows it and also serves as the
    // closing field of the one before. This 7 is 1 type byte, 4 bytes of code page and 2 bytes for
    // the next size.
    put16(out, 7);
    out.push_back(0x46);
    put32(out, kCodePage932);
    put16(out, std::uint32_t(3 + n));
    out.push_back(0x01);
    out.insert(out.end(), file.name.begin(), file.name.end());
    // 1 type byte, three 8-byte times and the 2-byte size of the next header.
    put16(out, 27);
    out.push_back(0x41);
    put64(out, fileTime);
    put64(out, fileTime);
    put64(out, fileTime);
    put16(out, infoByte ? 6 : 5);
    out.push_back(0x00);
    const std::size_t crcAt = out.size();
    // Zero for now, because the CRC is defined with these two bytes as zero. The value is patched
    // in once the header is complete, and the payload must be added after that.
    put16(out, 0);
    if (infoByte) out.push_back(0x00);
    // A next size of 0 closes the chain.
    put16(out, 0);
    const std::uint16_t headerCrc = crc16(out.data(), out.size());
    out[crcAt] = std::uint8_t(headerCrc);
    out[crcAt + 1] = std::uint8_t(headerCrc >> 8);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool sameMemberName(std::string_view a, std::string_view b)
{
    return detail::sameName(a, b);
}

std::optional<Bytes> updateArchive(const std::uint8_t *old, std::size_t oldSize,
                                   const std::vector<NewFile> &files,
                                   const std::function<bool(std::size_t, std::size_t)> &progress,
                                   std::string *error)
{
    auto fail = [&](std::string reason) -> std::optional<Bytes> {
        if (error) *error = std::move(reason);
        return std::nullopt;
    };

    // Two files of one name would meet in one entry, and the later could silently replace the
    // earlier, so the whole update is refused before anything is built.
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (detail::sameName(files[j].name, files[i].name))
                return fail(files[j].name + " and " + files[i].name + " would be one member");

    // Without an old archive the listing stays empty with start 0, and the same code below creates
    // a new one.
    detail::ParsedListing listing;
    if (oldSize != 0) {
        listing = detail::parseArchive(old, oldSize);
        // Rewriting a damaged archive would drop whatever follows the damage.
        if (!listing.error.empty()) return fail(listing.error);
    }

    // Each entry is an old member kept as it is, or a member written for a file.
    struct Entry {
        // When set, this points into listing.members and the other fields are unused, so the
        // listing must stay unchanged while entries exist. When null, written holds the complete
        // new member.
        const detail::ParsedMember *old = nullptr;
        std::string name;
        std::int64_t mtime = 0;
        Bytes written;
    };
    std::vector<Entry> entries;
    entries.reserve(listing.members.size() + files.size());
    for (const detail::ParsedMember &pm : listing.members)
        entries.push_back({&pm, {}, 0, {}});

    for (std::size_t i = 0; i < files.size(); ++i) {
        const NewFile &file = files[i];
        // The last member of that name is the one a reader leaves on disk.
        Entry *match = nullptr;
        // The loop has no early exit so that the last match wins.
        for (Entry &e : entries) {
            if (e.old) {
                const Member &m = e.old->member;
                // New members are written without a directory, so a.txt replaces a top-level a.txt
                // but not docs/a.txt.
                if (!m.isDirectory && m.directory.empty() && detail::sameName(m.name, file.name)) match = &e;
            } else if (detail::sameName(e.name, file.name)) {
                match = &e;
            }
        }
        bool replace = true;
        if (match) {
            // The file's time is reduced to MS-DOS precision as well. Otherwise a file of 12:00:01
            // stored as 12:00:00 would look newer on each update. With equal times the stored
            // member stays.
            if (match->old && match->old->dosTime)
                replace = detail::toDosTime(file.mtime) > *match->old->dosTime;
            else
                replace = file.mtime > (match->old ? match->old->member.mtime : match->mtime);
        }
        if (replace) {
            Bytes member = writeMember(file);
            if (member.empty()) return fail("cannot store " + file.name + ": name or file too long");
            Entry fresh{nullptr, file.name, file.mtime, std::move(member)};
            // Replacing in place keeps the member order; a file without a match goes to the end.
            if (match)
                *match = std::move(fresh);
            else
                entries.push_back(std::move(fresh));
        }
        // Called after each file, also when the stored member was kept. Returning false abandons
        // the update without a result; the old image is not modified.
        if (progress && !progress(i + 1, files.size())) return fail("stopped");
    }

    Bytes out;
    // The prefix and the closing end mark; the loop adds the members, so the buffer is allocated
    // once.
    std::size_t total = std::size_t(listing.start) + 1;
    for (const Entry &e : entries) {
        if (e.old)
            total +=
                std::size_t(e.old->member.dataOffset + e.old->member.packedSize - e.old->member.headerOffset);
        else
            total += e.written.size();
    }
    out.reserve(total);
    // A self-extractor's program stays in front of its archive.
    out.insert(out.end(), old, old + listing.start);
    // Kept members are copied from header start to data end without repacking, so header fields
    // this code does not interpret survive unchanged.
    for (const Entry &e : entries) {
        if (e.old)
            out.insert(out.end(), old + e.old->member.headerOffset,
                       old + e.old->member.dataOffset + e.old->member.packedSize);
        else
            out.insert(out.end(), e.written.begin(), e.written.end());
    }
    // The end mark at which parseArchive stops. Bytes that followed the old archive's end mark are
    // not carried over.
    out.push_back(0);
    return out;
}

} // namespace lzh
