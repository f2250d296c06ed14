#pragma once

// Writing an archive's members below one folder (Win32). Every path is checked twice: its
// components by entryComponents, and the full path Windows makes of it against the folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sfx {

struct Outcome {
    std::wstring folder;                // the folder extracted into, as a full path
    std::size_t files = 0;              // files written
    std::vector<std::wstring> problems; // one line for each entry not extracted, or for the archive
};

// Extracts every member of the archive image archive[0, size) into folder, which is created
// when missing. Existing files of the same names are replaced.
Outcome extractAll(const std::uint8_t *archive, std::size_t size, const std::wstring &folder);

} // namespace sfx
