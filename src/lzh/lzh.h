#pragma once

// LZH archives: CRC-16, the -lh5- encoder, the -lh0-/-lh5-/-lh6-/-lh7- decoder, member
// headers of levels 0, 1 and 2, and archive update. Plain C++17 without Qt, so that the
// Windows self-extractor is built from the same sources. Names are bytes as stored (code page
// 932 by convention); converting them is the caller's business.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// Decodes packed data of method "-lh0-", "-lh4-", "-lh5-", "-lh6-" or "-lh7-" piece by piece:
// the original data comes out in pieces of at most kMaxPiece bytes, and the unpacker holds no
// more than one window of them, however large the original size. Never reads outside
// packed[0, packedSize), which must stay valid while it is used.
class Unpacker {
public:
    static constexpr std::size_t kMaxPiece = 65536;

    enum class Step {
        Piece,  // the next piece, valid until the next call
        End,    // all originalSize bytes were handed out
        Broken, // another method or broken data; error() says why, and every later call says so
    };

    Unpacker(std::string_view method, const std::uint8_t *packed, std::size_t packedSize,
             std::uint64_t originalSize);
    ~Unpacker();
    Unpacker(const Unpacker &) = delete;
    Unpacker &operator=(const Unpacker &) = delete;

    Step next(const std::uint8_t *&piece, std::size_t &size);
    const std::string &error() const { return m_error; }
    std::uint64_t produced() const { return m_produced; }

private:
    struct State;
    Step fail(const char *reason);

    const std::uint8_t *m_packed;
    std::uint64_t m_originalSize;
    std::uint64_t m_produced = 0;
    bool m_stored = false;
    std::unique_ptr<State> m_state; // the Huffman methods' bit position, tables and window
    std::string m_error;
};

// The whole of what an Unpacker hands out: exactly originalSize bytes. False, with a reason in
// error, for another method or broken data. Grows out only as data is produced.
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

// The original data of member m of the archive image, piece by piece, with the CRC taken over
// the pieces: End comes only when the data matched its CRC, else Broken with "CRC error" after
// the last piece, so that whatever the caller wrote of the member must then be thrown away.
// A directory entry ends at once. archive must stay valid while the reader is used.
class MemberReader {
public:
    MemberReader(const std::uint8_t *archive, std::size_t size, const Member &m);

    Unpacker::Step next(const std::uint8_t *&piece, std::size_t &size);
    const std::string &error() const { return m_error.empty() ? m_unpacker.error() : m_error; }

private:
    Unpacker m_unpacker;
    std::uint16_t m_expected;
    std::uint16_t m_crc = 0;
    bool m_directory;
    std::string m_error;
};

// The original data of member m of the archive image, CRC checked, in one piece.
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

// Whether two names are one member's name to an update: ASCII letters without regard to case,
// as Windows tools compare them, and the two bytes of a code page 932 character exactly (its
// trail byte may look like a letter).
bool sameMemberName(std::string_view a, std::string_view b);

// The archive after updating old (empty: a new archive) with files: every member kept byte for
// byte unless a file of the same name (sameMemberName) is newer at the member's time precision,
// in which case the new member takes its place; files not yet in the archive appended in their
// order; one end mark. progress(done, total) is told after each file and may return false to
// stop (nothing then). Nothing, with a reason in error, when old is no archive or when two of
// the files have the same name, as one of them would not be in the archive.
std::optional<Bytes> updateArchive(const std::uint8_t *old, std::size_t oldSize, const std::vector<NewFile> &files,
                                   const std::function<bool(std::size_t done, std::size_t total)> &progress = {},
                                   std::string *error = nullptr);

} // namespace lzh
