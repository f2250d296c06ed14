#pragma once

// Where an archive entry may go below the folder being extracted into. Plain C++17: the same
// rules are compiled into the Windows program and into the tests.
#include <optional>
#include <string>
#include <vector>

namespace sfx {

// The path components of an entry (its directory, then its name, both already converted from
// the archive's code page), or nothing when the entry must not be written: an absolute path
// ('/' or '\' first), a drive or stream (any ':'), a control character, or a component that
// is ".." or that Windows would shorten to nothing, such as "..." or ". ". Both '/' and '\'
// separate components; empty components and "." are dropped. An entry that names no
// component at all is refused too, as there is nothing to write.
std::optional<std::vector<std::wstring>> entryComponents(const std::wstring &directory,
                                                         const std::wstring &name);

// The entry's path as the archive gives it, for messages: directory and name joined by '/'.
std::wstring shownPath(const std::wstring &directory, const std::wstring &name);

} // namespace sfx
