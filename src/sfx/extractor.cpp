/*
 * Unpacks an archive held in memory into one folder on disk. extractAll makes the folder, lists
 * the members and takes them in turn through name decoding, the path checks, folder creation,
 * decompression and writing. A member that fails at one step adds a line to the outcome, and the
 * loop goes on with the next. Decompression fills a buffer before the target is opened, so a
 * member that fails there leaves an existing file of that name as it was.
 */
#include "extractor.h"

#include "entrypath.h"
#include "lzh/lzh.h"

#include <windows.h>

#include <algorithm>

namespace sfx {
namespace {

// Converts in two calls, the first for the length alone. Empty text comes back both for empty
// input, which the API would report as an error, and for a failed conversion; decodeName tells the
// two apart.
std::wstring widen(const std::string &bytes, UINT codePage, DWORD flags)
{
    if (bytes.empty()) return {};
    const int length = MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring text(std::size_t(length), L'\0');
    MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), text.data(), length);
    return text;
}

// Names that cannot be read in their code page are refused rather than guessed at.
bool decodeName(const std::string &bytes, UINT codePage, std::wstring &text)
{
    text = widen(bytes, codePage, MB_ERR_INVALID_CHARS);
    return bytes.empty() || !text.empty();
}

std::wstring fullPath(const std::wstring &path)
{
    // Without a buffer the call returns the size including the closing NUL, with one the length
    // without it: "C:\out" gives 7, then 6. A second result of 7 or more would mean that the path
    // grew in between.
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return {};
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) return {};
    full.resize(written);
    return full;
}

bool isDirectory(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool makeDirectory(const std::wstring &path)
{
    return CreateDirectoryW(path.c_str(), nullptr) || isDirectory(path);
}

// Creates the folder and every missing folder above it.
bool makeDirectories(const std::wstring &path)
{
    if (isDirectory(path)) return true;
    const std::size_t cut = path.find_last_of(L'\\');
    // For "C:\a\b" the cut is at 4 and "C:\a" is made first; there the character before the cut is
    // ':', so the recursion stops short of the drive.
    if (cut != std::wstring::npos && cut > 0 && path[cut - 1] != L':' && path[cut - 1] != L'\\' &&
        !makeDirectories(path.substr(0, cut)))
        return false;
    return makeDirectory(path);
}

FILETIME fileTime(std::int64_t unixTime)
{
    // FILETIME counts steps of 100 ns from 1601, so Unix time 1 becomes 11644473601 seconds, or
    // 116444736010000000 ticks.
    const std::uint64_t ticks = std::uint64_t(unixTime + 11644473600LL) * 10000000ULL;
    FILETIME time;
    time.dwLowDateTime = DWORD(ticks);
    time.dwHighDateTime = DWORD(ticks >> 32);
    return time;
}

bool writeFile(const std::wstring &path, const lzh::Bytes &data, std::int64_t mtime)
{
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < data.size();) {
        const DWORD chunk = DWORD(std::min<std::size_t>(data.size() - done, 1u << 20));
        DWORD written = 0;
        ok = WriteFile(file, data.data() + done, chunk, &written, nullptr) && written == chunk;
        done += written;
    }
    // Set after the last write, which would otherwise move the time again. A failure here does not
    // fail the file.
    if (ok && mtime > 0) {
        const FILETIME time = fileTime(mtime);
        SetFileTime(file, nullptr, nullptr, &time);
    }
    // CloseHandle stands first so that it runs even after a failed write. The deletion needs the
    // file closed, as it was opened without sharing.
    ok = CloseHandle(file) && ok;
    if (!ok) DeleteFileW(path.c_str());
    return ok;
}

} // namespace

Outcome extractAll(const std::uint8_t *archive, std::size_t size, const std::wstring &folder)
{
    Outcome outcome;
    outcome.folder = fullPath(folder);
    while (outcome.folder.size() > 3 && outcome.folder.back() == L'\\')
        outcome.folder.pop_back();
    if (outcome.folder.empty() || !makeDirectories(outcome.folder)) {
        outcome.problems.push_back(L"展開先のフォルダ " + folder + L" を作成できません");
        return outcome;
    }
    // The closing backslash keeps "C:\outer\x" from passing as a path inside "C:\out".
    const std::wstring prefix = outcome.folder.back() == L'\\' ? outcome.folder : outcome.folder + L'\\';

    const lzh::Listing listing = lzh::readMembers(archive, size);
    if (listing.members.empty() && !listing.error.empty()) {
        outcome.problems.push_back(L"書庫を読めません（" + widen(listing.error, CP_UTF8, 0) + L"）");
        return outcome;
    }
    for (const lzh::Member &member : listing.members) {
        const UINT codePage =
            member.codePage > 0 && IsValidCodePage(UINT(member.codePage)) ? UINT(member.codePage) : 932;
        std::wstring directory, name;
        const bool readable =
            decodeName(member.directory, codePage, directory) && decodeName(member.name, codePage, name);
        const std::wstring shown =
            shownPath(widen(member.directory, codePage, 0), widen(member.name, codePage, 0));
        if (!readable) {
            outcome.problems.push_back(shown + L": 名前を読めないので展開しません");
            continue;
        }
        const std::optional<std::vector<std::wstring>> parts = entryComponents(directory, name);
        std::wstring target = prefix;
        if (parts) {
            for (std::size_t i = 0; i < parts->size(); ++i)
                target += (i ? L"\\" : L"") + (*parts)[i];
            target = fullPath(target);
        }
        // The second check: whatever Windows makes of the path must still lie in the folder.
        if (!parts || target.size() <= prefix.size() || target.compare(0, prefix.size(), prefix) != 0) {
            outcome.problems.push_back(shown + L": 展開先の外を指す名前なので展開しません");
            continue;
        }
        // target begins with prefix and is longer, so a backslash is found.
        const std::size_t cut = target.find_last_of(L'\\');
        if (member.isDirectory ? !makeDirectories(target) : !makeDirectories(target.substr(0, cut))) {
            outcome.problems.push_back(shown + L": フォルダを作成できません");
            continue;
        }
        if (member.isDirectory) continue;
        lzh::Bytes data;
        std::string error;
        if (!lzh::extract(archive, size, member, data, &error)) {
            outcome.problems.push_back(shown + L": " + widen(error, CP_UTF8, 0));
            continue;
        }
        if (!writeFile(target, data, member.mtime)) {
            outcome.problems.push_back(shown + L": ファイルを作成できません");
            continue;
        }
        ++outcome.files;
    }
    // The members listed before the unreadable part have been handled by now; a listing with none
    // has already returned above.
    if (!listing.error.empty())
        outcome.problems.push_back(L"書庫の途中から先を読めません（" + widen(listing.error, CP_UTF8, 0) +
                                   L"）");
    return outcome;
}

} // namespace sfx
