#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

namespace tovi {

// The matches in one paragraph of text (no paragraph break in it; a line break inside a
// paragraph is '\n'): each as {start, length} in UTF-16 units, left to right. The search
// takes the matching from its caller, so that a folder is searched with exactly the options
// of the find dialog.
using ParagraphMatcher = std::function<QList<QPair<qsizetype, qsizetype>>(QStringView paragraph)>;

struct FolderHit {
    QString file;   // absolute path
    int line = 0;   // 1-based paragraph
    int column = 0; // 1-based character (code point) in the paragraph, as FILE:LINE:COLUMN counts it
    int length = 0; // the match's length in characters (code points)
    // The paragraph's text around the match, at most about kHitTextMax characters, cut
    // ends marked with "…", line breaks and tabs as spaces so that it shows on one line.
    QString text;
    int textStart = 0, textLength = 0; // where the match lies in `text` (UTF-16 units)
};

struct FolderSearch {
    QList<FolderHit> hits;
    QStringList unreadable; // absolute paths of files that could not be read; the search went on
    int filesSearched = 0;  // files read and searched
    bool truncated = false; // a limit was reached, or the caller stopped the search
};

struct FolderSearchLimits {
    int maxFiles = 10000;            // manuscript files searched
    qint64 maxFileBytes = 64LL << 20; // a larger file is listed as unreadable
    int maxHits = 100000;
    int maxEntries = 1000000;        // directory entries looked at while finding the files
};

// Characters of a paragraph that FolderHit::text holds, the match included.
constexpr int kHitTextMax = 120;

// Every *.rtf and *.txt (suffix in any case) in folder, and in its subfolders when
// `subfolders`, in a stable order (sorted by path), each read as the program opens it and
// searched paragraph by paragraph. Hidden files are left out; no symbolic link is followed
// out of the folder, and none into a subfolder. progress, when given, is called before the
// first file and after each one; it stops the search by returning false.
FolderSearch searchFolder(const QString &folder, bool subfolders, const ParagraphMatcher &match,
                          const FolderSearchLimits &limits = {},
                          const std::function<bool(int done, int total)> &progress = {});

// The manuscript files searchFolder reads, sorted by path; *truncated, when given, tells
// whether a limit cut the list short.
QStringList folderSearchFiles(const QString &folder, bool subfolders, const FolderSearchLimits &limits = {},
                              bool *truncated = nullptr);

// The hits of one paragraph (line numbering from 1), appended to hits up to maxHits; false
// when that limit was reached.
bool searchParagraph(const QString &file, int line, QStringView paragraph, const ParagraphMatcher &match,
                     int maxHits, QList<FolderHit> &hits);

} // namespace tovi
