/*
 * Unpacks an LZH archive held in memory into a folder and gathers the problems as it goes.
 * extractAll fixes the folder's absolute path, lists the members and takes each through the same
 * steps: decode the name, check the path, make the folders, write the data. A member that fails a
 * step adds one line to the problems and the next one is tried. Only a folder that cannot be made,
 * or a listing with an error and no members, ends the run early.
 */
#include "extractor.h"

#include "entrypath.h"
#include "lzh/lzh.h"

#include <windows.h>

#include <algorithm>

namespace sfx {
namespace {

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
    // An empty result means failure only when there were bytes to read, so a member without a
    // directory passes.
    return bytes.empty() || !text.empty();
}

std::wstring fullPath(const std::wstring &path)
{
    // Without a buffer the call returns the size including the terminating NUL, with one the
    // length without it: for C:\a first 5, then 4. So written >= length means that the path did
    // not fit.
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
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass the directory test on its own.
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
    // Parents come first, up to the drive root or the start of a network path. C:\a\b leads to
    // C:\a, whose last backslash follows a colon, so the recursion stops there.
    if (cut != std::wstring::npos && cut > 0 && path[cut - 1] != L':' && path[cut - 1] != L'\\' &&
        !makeDirectories(path.substr(0, cut)))
        return false;
    return makeDirectory(path);
}

FILETIME fileTime(std::int64_t unixTime)
{
    // FILETIME counts steps of 100 ns from 1601, Unix time seconds from 1970, which is 11644473600
    // seconds later. A unixTime of 1 gives 116444736010000000.
    const std::uint64_t ticks = std::uint64_t(unixTime + 11644473600LL) * 10000000ULL;
    FILETIME time;
    time.dwLowDateTime = DWORD(ticks);
    time.dwHighDateTime = DWORD(ticks >> 32);
    return time;
}

// The entry's path below the folder it goes to.
std::wstring folderPart(const std::wstring &target)
{
    return target.substr(0, target.find_last_of(L'\\'));
}

// Writes the member's data to target piece by piece, so that a member of any size takes one
// piece of memory. The pieces go into a new file beside the target, which takes the target's
// place only when the whole member was written and matched its CRC: a broken member leaves no
// part of itself, and an existing file of that name stays as it was. Empty on success, else
// the reason for the report.
std::wstring writeMember(const std::uint8_t *archive, std::size_t size, const lzh::Member &member,
                         const std::wstring &target)
{
    wchar_t temporary[MAX_PATH];
    // With 0 as its number the call creates the file as well as naming it, so a failed open below
    // has to delete it. As it lies in the target's folder, a rename can put it in place.
    if (!GetTempFileNameW(folderPart(target).c_str(), L"lzh", 0, temporary)) return L"ファイルを作成できません";
    const HANDLE file =
        CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileW(temporary);
        return L"ファイルを作成できません";
    }
    std::wstring problem;
    lzh::MemberReader reader(archive, size, member);
    const std::uint8_t *piece = nullptr;
    std::size_t n = 0;
    lzh::Unpacker::Step step = lzh::Unpacker::Step::Piece;
    while (problem.empty() && (step = reader.next(piece, n)) == lzh::Unpacker::Step::Piece) {
        DWORD written = 0;
        if (!WriteFile(file, piece, DWORD(n), &written, nullptr) || written != n) {
            const DWORD code = GetLastError();
            problem = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL
                          ? L"ディスクの空きが足りないので書き込めません"
                          : L"ファイルに書き込めません";
        }
    }
    if (problem.empty() && step == lzh::Unpacker::Step::Broken) problem = widen(reader.error(), CP_UTF8, 0);
    if (problem.empty() && member.mtime > 0) {
        // Set after the last write, which would change the time again. A failure here does not
        // fail the member.
        const FILETIME time = fileTime(member.mtime);
        SetFileTime(file, nullptr, nullptr, &time);
    }
    // The file was opened without sharing, so it must be closed before it can be moved or deleted.
    // CloseHandle stands first in the condition so that it runs after a failure too.
    if (!CloseHandle(file) && problem.empty()) problem = L"ファイルに書き込めません";
    if (problem.empty() && !MoveFileExW(temporary, target.c_str(), MOVEFILE_REPLACE_EXISTING))
        problem = L"ファイルを作成できません";
    if (!problem.empty()) DeleteFileW(temporary);
    return problem;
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
        // Decoded without the strict flag, so that a name refused just below can still be shown in
        // the report.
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
            // The check below needs the path in its final form. The prefix ends in a backslash, so
            // C:\out2\a does not pass for C:\out, and a failed fullPath gives an empty target,
            // refused for its length.
            target = fullPath(target);
        }
        // The second check: whatever Windows makes of the path must still lie in the folder.
        if (!parts || target.size() <= prefix.size() || target.compare(0, prefix.size(), prefix) != 0) {
            outcome.problems.push_back(shown + L": 展開先の外を指す名前なので展開しません");
            continue;
        }
        if (member.isDirectory ? !makeDirectories(target) : !makeDirectories(folderPart(target))) {
            outcome.problems.push_back(shown + L": フォルダを作成できません");
            continue;
        }
        if (member.isDirectory) continue;
        const std::wstring problem = writeMember(archive, size, member, target);
        if (!problem.empty()) {
            outcome.problems.push_back(shown + L": " + problem);
            continue;
        }
        // Folders are not counted. Two members with the same path count twice, though the later
        // file replaces the earlier.
        ++outcome.files;
    }
    if (!listing.error.empty())
        outcome.problems.push_back(L"書庫の途中から先を読めません（" + widen(listing.error, CP_UTF8, 0) +
                                   L"）");
    return outcome;
}

} // namespace sfx
