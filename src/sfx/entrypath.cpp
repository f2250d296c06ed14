#include "entrypath.h"

namespace sfx {
namespace {

bool isSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

// Windows drops trailing dots and blanks from a name, so "..." and ". ." end up as nothing.
bool onlyDotsAndBlanks(const std::wstring &part)
{
    return part.find_first_not_of(L". ") == std::wstring::npos;
}

} // namespace

std::wstring shownPath(const std::wstring &directory, const std::wstring &name)
{
    if (directory.empty()) return name;
    if (name.empty()) return directory;
    return directory + L'/' + name;
}

std::optional<std::vector<std::wstring>> entryComponents(const std::wstring &directory,
                                                         const std::wstring &name)
{
    const std::wstring path = directory.empty() ? name : directory + L'/' + name;
    if (path.empty() || isSeparator(path.front())) return std::nullopt;
    for (const wchar_t c : path)
        if (c == L':' || c < L' ') return std::nullopt; // a NUL would cut the path short when it is used

    std::vector<std::wstring> parts;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = begin;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        const std::wstring part = path.substr(begin, end - begin);
        if (!part.empty() && part != L".") {
            if (onlyDotsAndBlanks(part)) return std::nullopt;
            parts.push_back(part);
        }
        begin = end + 1;
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

} // namespace sfx
