// The self-extractor: a Windows program with an LZH archive appended to it. Run, it asks for a
// folder (by default one named after the program, beside it), extracts the archive there and
// shows what it did. "/S folder" extracts without asking and tells the result by the exit code
// (0 everything extracted, 1 something was not, 2 nothing could be done) and on standard output.
#include "extractor.h"
#include "peimage.h"
#include "resource.h"
#include "runtime.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <string>

namespace {

// A cancelled folder dialog also ends with NotEverything, and sfx::stop with Failed.
enum ExitCode { Extracted = 0, NotEverything = 1, Failed = 2 };

// Set in wWinMain before the first string is allocated there, because running out of memory ends
// in sfx::stop, which chooses between message box and standard output by it.
bool g_silent = false; // "/S": no window at all
std::wstring g_title;  // the program's file name, the caption of its message boxes

// The dialog's texts, set when it opens.
struct DialogText {
    int id;
    const wchar_t *text;
};
const DialogText kFolderDialog[] = {
    {IDC_PROMPT, L"展開先のフォルダ:"},
    {IDC_BROWSE, L"参照..."},
    {IDOK, L"展開"},
    {IDCANCEL, L"キャンセル"},
};
const wchar_t kBrowseTitle[] = L"展開先のフォルダを選んでください";
const wchar_t kNoFolder[] = L"展開先のフォルダを入力してください。";
const wchar_t kNoArchive[] = L"このプログラムには書庫が付いていません。";
const wchar_t kCannotRead[] = L"このプログラムのファイルを読めません。";
const wchar_t kUsage[] = L"使い方: /S 展開先のフォルダ";

// The file this program runs from, mapped read-only.
class SelfImage {
public:
    // Stops at the first step that fails and leaves m_data null and m_size 0, which is how run
    // learns of it. The destructor releases whatever had been opened by then.
    explicit SelfImage(const std::wstring &path)
    {
        // Writing is not shared, so no one else can open the file for writing while the archive is
        // read from the mapping.
        m_file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER size;
        // An empty file cannot be mapped, so it counts as unreadable.
        if (m_file == INVALID_HANDLE_VALUE || !GetFileSizeEx(m_file, &size) || size.QuadPart <= 0) return;
        m_mapping = CreateFileMappingW(m_file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (!m_mapping) return;
        m_data = static_cast<const std::uint8_t *>(MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, 0));
        if (m_data) m_size = std::size_t(size.QuadPart);
    }
    ~SelfImage()
    {
        // Goes back in the reverse order of opening. The tests differ because CreateFileW reports
        // failure as INVALID_HANDLE_VALUE and CreateFileMappingW as null.
        if (m_data) UnmapViewOfFile(m_data);
        if (m_mapping) CloseHandle(m_mapping);
        if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
    }
    // A copy would unmap the view and close the handles a second time.
    SelfImage(const SelfImage &) = delete;
    SelfImage &operator=(const SelfImage &) = delete;

    const std::uint8_t *data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_mapping = nullptr;
    // Valid while the object lives; run therefore keeps its SelfImage until extractAll has
    // returned.
    const std::uint8_t *m_data = nullptr;
    std::size_t m_size = 0;
};

std::wstring modulePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) return {};
        // A path that does not fit is cut and the buffer size returned, so only a smaller length
        // means a whole path. Otherwise the buffer doubles, from 260 to 520 and so on.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The default folder: the program's path without its extension (with "_" added when it has
// none, as the folder cannot take the program's own name).
std::wstring defaultFolder(const std::wstring &program)
{
    const std::size_t slash = program.find_last_of(L"\\/");
    const std::size_t dot = program.find_last_of(L'.');
    // A dot before the last separator belongs to a folder: in "C:\v1.2\setup" the dot is at 5 and
    // the separator at 7, which gives "C:\v1.2\setup_". "C:\dl\photos.exe" gives "C:\dl\photos".
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return program + L"_";
    return program.substr(0, dot);
}

std::wstring folderOf(const std::wstring &path)
{
    // The separator is left out of the result, so run adds its own when it joins a folder to it.
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring fileNameOf(const std::wstring &path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool isAbsolute(const std::wstring &path)
{
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    // Accepts two leading separators, as in "\\server\share", or a drive with a separator, as in
    // "C:\out". The size tests come first and guard the indexing.
    return (path.size() >= 2 && separator(path[0]) && separator(path[1])) ||
           (path.size() >= 3 && path[1] == L':' && separator(path[2]));
}

// Carries values both ways between run and folderDialogProc: run fills it and passes its address,
// and the procedure writes the typed folder back. It can live on run's stack, as DialogBoxParamW
// returns after the dialog has ended.
struct FolderDialog {
    std::wstring title;
    std::wstring folder;
    std::wstring browseFrom;
};

int CALLBACK browseCallback(HWND window, UINT message, LPARAM, LPARAM data)
{
    // The selection can be set once the browser reports that it is ready. TRUE says that data,
    // which is info.lParam, is a path string and not an item list.
    if (message == BFFM_INITIALIZED) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

void browse(HWND dialog, FolderDialog &state)
{
    BROWSEINFOW info = {};
    info.hwndOwner = dialog;
    info.lpszTitle = kBrowseTitle;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = browseCallback;
    info.lParam = LPARAM(state.browseFrom.c_str());
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    // Null means cancelled, and the folder field keeps its text.
    if (!chosen) return;
    wchar_t path[MAX_PATH];
    if (SHGetPathFromIDListW(chosen, path)) SetDlgItemTextW(dialog, IDC_FOLDER, path);
    // The item list belongs to the caller, whether or not it had a file system path.
    CoTaskMemFree(chosen);
}

std::wstring itemText(HWND dialog, int id)
{
    const HWND item = GetDlgItem(dialog, id);
    // One more for the closing NUL that GetWindowTextW writes: "C:\out" takes a buffer of 7, and
    // the returned 6 trims it again.
    std::wstring text(std::size_t(GetWindowTextLengthW(item)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(item, text.data(), int(text.size()))));
    return text;
}

INT_PTR CALLBACK folderDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer. Dialogs get some messages before that one,
    // so state may be used only in the cases below.
    auto *state = reinterpret_cast<FolderDialog *>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        state = reinterpret_cast<FolderDialog *>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetWindowTextW(dialog, state->title.c_str());
        for (const DialogText &item : kFolderDialog)
            SetDlgItemTextW(dialog, item.id, item.text);
        SetDlgItemTextW(dialog, IDC_FOLDER, state->folder.c_str());
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_BROWSE:
            browse(dialog, *state);
            return TRUE;
        case IDOK:
            state->folder = itemText(dialog, IDC_FOLDER);
            // Nothing but blanks keeps the dialog open after the warning, so IDOK reaches run with
            // a folder that has some text.
            if (state->folder.find_first_not_of(L' ') == std::wstring::npos) {
                MessageBoxW(dialog, kNoFolder, state->title.c_str(), MB_OK | MB_ICONWARNING);
                return TRUE;
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// std::to_wstring would bring in the C library's whole printf.
std::wstring decimal(std::size_t n)
{
    std::wstring digits;
    // The digits come out last first and each goes in front: 305 grows as "5", "05", "305". The
    // test at the end lets 0 give "0".
    do
        digits.insert(digits.begin(), wchar_t(L'0' + n % 10));
    while (n /= 10);
    return digits;
}

// What was done, and one line for each problem, up to limit of them.
std::wstring report(const sfx::Outcome &outcome, std::size_t limit)
{
    std::wstring text =
        outcome.folder + L" に " + decimal(outcome.files) + L" 個のファイルを展開しました。\r\n";
    if (outcome.problems.empty()) return text;
    text += L"次のものは展開できませんでした。\r\n";
    for (std::size_t i = 0; i < outcome.problems.size() && i < limit; ++i)
        text += outcome.problems[i] + L"\r\n";
    // With 25 problems and a limit of 20, twenty lines are listed and this one counts the other 5.
    if (outcome.problems.size() > limit)
        text += L"ほか " + decimal(outcome.problems.size() - limit) + L" 件\r\n";
    return text;
}

// The result: on standard output under "/S", else in a message box.
void tell(const std::wstring &text, UINT icon)
{
    if (!g_silent) {
        MessageBoxW(nullptr, text.c_str(), g_title.c_str(), MB_OK | icon);
        return;
    }
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // A windowed program may have no standard output; the exit code then still tells the result.
    if (out == nullptr || out == INVALID_HANDLE_VALUE || text.empty()) return;
    // The length is passed explicitly, so no closing NUL is counted or written.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), length, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(out, bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

int run(const std::wstring &program, std::wstring folder)
{
    const SelfImage self(program);
    if (!self.data()) {
        tell(std::wstring(kCannotRead) + L"\r\n", MB_ICONERROR);
        return Failed;
    }
    const std::size_t start = sfx::imageEnd(self.data(), self.size());
    // 0 means no complete program image was found; a start equal to the size means that nothing
    // follows the image.
    if (start == 0 || start >= self.size()) {
        tell(std::wstring(kNoArchive) + L"\r\n", MB_ICONERROR);
        return Failed;
    }

    if (!g_silent) {
        FolderDialog state{g_title, defaultFolder(program), folderOf(program)};
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); // for the folder browser's new style
        const INT_PTR answer = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_FOLDER),
                                               nullptr, folderDialogProc, LPARAM(&state));
        if (answer != IDOK) return NotEverything;
        // A relative folder typed in the dialog is taken from the program's folder. One given with
        // "/S" goes on unchanged, and extractAll resolves it against the current directory.
        folder = isAbsolute(state.folder) ? state.folder : folderOf(program) + L'\\' + state.folder;
    }

    const sfx::Outcome outcome = sfx::extractAll(self.data() + start, self.size() - start, folder);
    const bool clean = outcome.problems.empty();
    // Standard output gets every problem; a message box cannot scroll, so its list is cut at 20.
    tell(report(outcome, g_silent ? outcome.problems.size() : 20),
         clean ? MB_ICONINFORMATION : MB_ICONWARNING);
    // Three files and one problem give NotEverything; a problem with no file written gives Failed.
    return clean ? Extracted : outcome.files > 0 ? NotEverything : Failed;
}

} // namespace

// Allocates nothing: it is also what running out of memory ends in.
void sfx::stop(const wchar_t *message)
{
    if (!g_silent) {
        MessageBoxW(nullptr, message, g_title.c_str(), MB_OK | MB_ICONERROR);
    } else {
        char bytes[256];
        // The -1 converts the closing NUL too, so ten ASCII characters give 11: '\r' replaces the
        // NUL at index 10, '\n' goes to 11, and 12 bytes are written. The 2 held back keep both
        // inside the buffer; a message too long for it converts to 0 and is not written.
        int length = WideCharToMultiByte(CP_UTF8, 0, message, -1, bytes, sizeof bytes - 2, nullptr, nullptr);
        if (length > 0) {
            bytes[length - 1] = '\r';
            bytes[length] = '\n';
            DWORD written = 0;
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, DWORD(length + 1), &written, nullptr);
        }
    }
    ExitProcess(Failed);
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    g_silent = arguments && count >= 2 && lstrcmpiW(arguments[1], L"/S") == 0;
    // Copied into a string before LocalFree releases the arguments. "/S" needs exactly one
    // argument after it, so a count of 4 ends in the usage text.
    const std::wstring folder = g_silent && count == 3 ? arguments[2] : L"";
    const bool usable = !g_silent || count == 3;
    if (arguments) LocalFree(arguments);
    const std::wstring program = modulePath();
    // Set before any call of tell, which uses it as the caption.
    g_title = fileNameOf(program);
    if (!usable) {
        tell(std::wstring(kUsage) + L"\r\n", MB_ICONERROR);
        return Failed;
    }
    if (program.empty()) return Failed;
    return run(program, folder);
}
