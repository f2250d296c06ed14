#pragma once

// LZH archives: CRC-16, the -lh5- encoder, the -lh0-/-lh5-/-lh6-/-lh7- decoder, member
// headers of levels 0, 1 and 2, and archive update. Plain C++17 without Qt, so that the
// Windows self-extractor is built from the same sources. Names are bytes as stored (code page
// 932 by convention); converting them is the caller's business.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lzh {

using Bytes = std::vector<std::uint8_t>;

// CRC-16/ARC (reflected 0xA001, initial value 0, no final XOR): "123456789" gives 0xBB3D.
std::uint16_t crc16(const std::uint8_t *data, std::size_t size, std::uint16_t crc = 0);

// The -lh5- bitstream of data (8 KiB window). Nothing when it would not be smaller than the
// data itself: such a file is stored as -lh0-.
std::optional<Bytes> encodeLh5(const std::uint8_t *data, std::size_t size);

// Decodes packed data of method "-lh0-", "-lh4-", "-lh5-", "-lh6-" or "-lh7-" into exactly
// originalSize bytes. False, with a reason in error, for another method or broken data. Never
// reads outside packed[0, packedSize) and allocates no more than originalSize plus the window.
bool decode(std::string_view method, const std::uint8_t *packed, std::size_t packedSize, std::uint64_t originalSize,
            Bytes &out, std::string *error = nullptr);

// One member as its header describes it.
struct Member {
    int level = 2;
    std::string method;            // "-lh5-", "-lhd-", …
    std::uint64_t packedSize = 0;  // of the data only
    std::uint64_t originalSize = 0;
    std::int64_t mtime = 0;        // Unix seconds, UTC (level 0/1 DOS times converted as local time)
    std::uint16_t crc = 0;         // of the original data
    std::uint8_t os = 0;           // OS id, 0 for level 0
    std::string name;              // without directory, bytes as stored
    std::string directory;         // components joined by '/', no trailing '/'; empty: none
    int codePage = 0;              // of the names, from extended header 0x46; 0 when absent
    bool isDirectory = false;      // -lhd-
    std::uint64_t headerOffset = 0; // where the member's header starts
    std::uint64_t dataOffset = 0;   // where its data starts; the member ends at dataOffset + packedSize
};

struct Listing {
    std::uint64_t start = 0;     // offset of the first header (after a self-extractor, if any)
    std::vector<Member> members;
    std::string error;           // empty when the archive read cleanly to its end
};

// The members of an archive image. The first header may follow a program (a self-extractor);
// a header that is broken or runs past the end stops the listing with a message in error.
// Never reads outside archive[0, size).
Listing readMembers(const std::uint8_t *archive, std::size_t size);

// The original data of member m of the archive image, CRC checked.
bool extract(const std::uint8_t *archive, std::size_t size, const Member &m, Bytes &out, std::string *error = nullptr);

// A file to put in an archive.
struct NewFile {
    std::string name;  // code page 932 bytes, no directory
    Bytes data;
    std::int64_t mtime = 0; // Unix seconds, UTC
};

// A complete level-2 member (header and data): -lh5-, or -lh0- when that is not smaller.
// Empty when the name does not fit in a header or the file is 4 GiB or larger.
Bytes writeMember(const NewFile &file);

// The archive after updating old (empty: a new archive) with files: every member kept byte for
// byte unless a file of the same name (compared without regard to ASCII case, aware of
// double-byte characters) is newer at the member's time precision, in which case the new
// member takes its place; files not yet in the archive appended in their order; one end mark.
// progress(done, total) is told after each file and may return false to stop (nothing then).
// Nothing, with a reason in error, when old is no archive.
std::optional<Bytes> updateArchive(const std::uint8_t *old, std::size_t oldSize, const std::vector<NewFile> &files,
                                   const std::function<bool(std::size_t done, std::size_t total)> &progress = {},
                                   std::string *error = nullptr);

} // namespace lzh
