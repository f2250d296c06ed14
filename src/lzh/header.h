#pragma once

// What the archive code knows of a member beyond lzh::Member: where its time came from, so
// that an update compares times at the precision the member was stored with.
#include "lzh/lzh.h"

#include <optional>

namespace lzh::detail {

struct ParsedMember {
    Member member;
    std::optional<std::uint32_t> dosTime; // the member's time is this MS-DOS value (2 s, local)
};

struct ParsedListing {
    std::uint64_t start = 0;
    std::vector<ParsedMember> members;
    std::string error;
};

ParsedListing parseArchive(const std::uint8_t *archive, std::size_t size);

// MS-DOS date and time in the local zone, clamped to the years 1980-2107.
std::uint32_t toDosTime(std::int64_t unixTime);
std::int64_t fromDosTime(std::uint32_t dos);

// Names compared as Windows tools compare them: ASCII letters without regard to case, the two
// bytes of a code page 932 character exactly (its trail byte may look like a letter).
bool sameName(std::string_view a, std::string_view b);

} // namespace lzh::detail
