#include "foldersearch.h"

#include "base/error.h"
#include "richtext/manuscript.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovi {
namespace {

bool isManuscriptName(const QString &name)
{
    return name.endsWith(u".rtf"_s, Qt::CaseInsensitive) || name.endsWith(u".txt"_s, Qt::CaseInsensitive);
}

bool inside(const QString &path, const QString &root)
{
    return !root.isEmpty() && (path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/'));
}

// A link is searched when it ends inside the folder. One that leads nowhere is searched
// too when it would, so that it is listed as unreadable rather than left out unsaid.
bool linkStaysInside(const QFileInfo &link, const QString &canonicalRoot, const QString &absoluteRoot)
{
    const QString target = link.canonicalFilePath();
    if (!target.isEmpty()) return inside(target, canonicalRoot);
    const QString written = QDir::cleanPath(link.symLinkTarget());
    return inside(written, canonicalRoot) || inside(written, absoluteRoot);
}

// The code points in text[from, to), a surrogate pair counting one.
int codePoints(QStringView text, qsizetype from, qsizetype to)
{
    int n = 0;
    for (qsizetype i = from; i < to; ++i)
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())) ++n;
    return n;
}

// A cut at i that would split a surrogate pair moves to the pair's start.
qsizetype pairStart(QStringView text, qsizetype i)
{
    if (i > 0 && i < text.size() && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate()) return i - 1;
    return i;
}

QString oneLine(QStringView text)
{
    QString s = text.toString();
    for (QChar &c : s)
        if (c == u'\n' || c == u'\t' || c == QChar::LineSeparator) c = u' ';
    return s;
}

// The paragraph around the match, at most kHitTextMax units of it: a third of the room
// before the match, the rest after it, and what one side does not use goes to the other.
void fillText(FolderHit &hit, QStringView paragraph, qsizetype start, qsizetype length)
{
    qsizetype from = 0, to = paragraph.size();
    if (paragraph.size() > kHitTextMax) {
        const qsizetype shown = std::min<qsizetype>(length, kHitTextMax);
        const qsizetype room = kHitTextMax - shown;
        qsizetype before = std::min(start, room / 3);
        const qsizetype after = std::min(paragraph.size() - start - shown, room - before);
        before = std::min(start, room - after);
        from = pairStart(paragraph, start - before);
        to = pairStart(paragraph, start + shown + after);
        if (to < start + shown) to = start + shown;
    }
    const QString lead = from > 0 ? u"…"_s : QString();
    hit.text = lead + oneLine(paragraph.sliced(from, to - from)) + (to < paragraph.size() ? u"…"_s : QString());
    hit.textStart = int(lead.size() + start - from);
    hit.textLength = int(std::min(length, to - start));
}

} // namespace

bool searchParagraph(const QString &file, int line, QStringView paragraph, const ParagraphMatcher &match,
                     int maxHits, QList<FolderHit> &hits)
{
    const QList<QPair<qsizetype, qsizetype>> found = match(paragraph);
    qsizetype counted = 0; // code points are counted once, left to right
    int column = 1;
    for (const auto &[start, length] : found) {
        // A matcher's mistake (a match outside the text, or one out of order) is skipped.
        if (start < counted || length < 0 || start > paragraph.size() || length > paragraph.size() - start)
            continue;
        if (hits.size() >= maxHits) return false;
        column += codePoints(paragraph, counted, start);
        counted = start;
        FolderHit hit;
        hit.file = file;
        hit.line = line;
        hit.column = column;
        hit.length = codePoints(paragraph, start, start + length);
        fillText(hit, paragraph, start, length);
        hits.append(std::move(hit));
    }
    return true;
}

QStringList folderSearchFiles(const QString &folder, bool subfolders, const FolderSearchLimits &limits,
                              bool *truncated)
{
    if (truncated) *truncated = false;
    const QString absoluteRoot = QDir::cleanPath(QDir(folder).absolutePath());
    const QString canonicalRoot = QFileInfo(folder).canonicalFilePath();
    QStringList files;
    if (canonicalRoot.isEmpty()) return files;
    // System takes in links that lead nowhere, which Qt counts as neither file nor folder.
    QDirIterator it(absoluteRoot, QDir::Files | QDir::System | QDir::NoDotAndDotDot,
                    subfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    // All names first, then the sort, then the cut: a limit keeps the first files by path,
    // whatever order the folder lists them in.
    int entries = 0;
    while (it.hasNext()) {
        if (++entries > limits.maxEntries) {
            if (truncated) *truncated = true;
            break;
        }
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!isManuscriptName(info.fileName())) continue;
        if (info.isSymLink() && !linkStaysInside(info, canonicalRoot, absoluteRoot)) continue;
        files.append(info.absoluteFilePath());
    }
    std::sort(files.begin(), files.end());
    if (files.size() > limits.maxFiles) {
        files.resize(std::max(limits.maxFiles, 0));
        if (truncated) *truncated = true;
    }
    return files;
}

FolderSearch searchFolder(const QString &folder, bool subfolders, const ParagraphMatcher &match,
                          const FolderSearchLimits &limits, const std::function<bool(int, int)> &progress)
{
    FolderSearch result;
    const QStringList files = folderSearchFiles(folder, subfolders, limits, &result.truncated);
    const int total = int(files.size());
    if (progress && !progress(0, total)) {
        result.truncated = true;
        return result;
    }
    for (int done = 0; done < total; ++done) {
        const QString &path = files[done];
        if (QFileInfo(path).size() > limits.maxFileBytes) {
            result.unreadable.append(path);
            result.truncated = true;
        } else {
            Manuscript manuscript;
            bool read = true;
            try {
                manuscript.loadFromFile(path);
            } catch (const Error &) {
                read = false;
                result.unreadable.append(path);
            }
            if (read) {
                ++result.filesSearched;
                const QTextDocument *doc = manuscript.document();
                for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
                    QString text = b.text();
                    text.replace(QChar::LineSeparator, u'\n');
                    if (!searchParagraph(path, b.blockNumber() + 1, text, match, limits.maxHits, result.hits)) {
                        result.truncated = true;
                        return result;
                    }
                }
            }
        }
        if (progress && !progress(done + 1, total)) {
            result.truncated = done + 1 < total || result.truncated;
            return result;
        }
    }
    return result;
}

} // namespace tovi
