// Speed of 「フォルダ内を検索」: a folder of 100 manuscripts of 100,000 characters each, half
// RTF with a change of format every line and half code page 932 text, searched with a plain
// word match for a word that stands about ten times in each file.
#include "base/cp932.h"
#include "richtext/manuscript.h"
#include "richtext/rtfwriter.h"
#include "search/foldersearch.h"

#include "benchdocument.h"
#include "benchprose.h"
#include "benchsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace bench;

namespace {

// Writes a folder of generated manuscripts, RTF and plain text in turn, plants a known word in
// each, and times a search of the folder for it. Because the number of planted words is known, the
// result can be checked before the time is reported. The program ends with 2 if a file cannot be
// written and with 1 if the search comes up short.
constexpr int kFiles = 100;
constexpr int kCharacters = 100'000;
constexpr int kWordsPerFile = 10;
const QString kWord = u"雪国"_s;

void save(const QString &path, const QByteArray &bytes)
{
    // The file closes when this function returns, which flushes it before the folder is measured
    // or searched.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

// The word put in at even steps through the text, between characters of the prose.
void plantWords(QTextDocument *doc)
{
    const int step = doc->characterCount() / kWordsPerFile;
    // Goes from the last place to the first, so that an insertion does not shift the places still
    // to come. With a step of 10,000 the word goes in at 95,000, then 85,000, down to 5,000.
    for (int i = kWordsPerFile - 1; i >= 0; --i) {
        QTextCursor c(doc);
        c.setPosition(i * step + step / 2);
        c.insertText(kWord);
    }
}

void writeFolder(const QString &root)
{
    for (int i = 0; i < kFiles; ++i) {
        QTextDocument doc;
        if (i % 2 == 0) {
            buildDocument(&doc, kCharacters);
            plantWords(&doc);
            save(u"%1/%2.rtf"_s.arg(root).arg(i, 3, 10, QChar(u'0')), tovi::rtf::write(&doc));
        } else {
            doc.setPlainText(benchProse(kCharacters));
            plantWords(&doc);
            // toPlainText separates paragraphs with a bare line feed, so the text goes through
            // withCrlf before it is encoded.
            save(u"%1/%2.txt"_s.arg(root).arg(i, 3, 10, QChar(u'0')),
                 tovi::cp932::encode(tovi::Manuscript::withCrlf(doc.toPlainText())));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    writeFolder(dir.path());
    qint64 bytes = 0;
    for (const QFileInfo &f : QDir(dir.path()).entryInfoList(QDir::Files)) bytes += f.size();
    std::printf("%d files, %.1f MB\n", kFiles, double(bytes) / (1 << 20));

    const tovi::ParagraphMatcher match = [](QStringView paragraph) {
        QList<QPair<qsizetype, qsizetype>> found;
        // Each search resumes after the previous hit, so hits never overlap: 雪国の雪国 gives (0, 2)
        // and (3, 2).
        for (qsizetype at = paragraph.indexOf(kWord); at >= 0; at = paragraph.indexOf(kWord, at + kWord.size()))
            found.append({at, kWord.size()});
        return found;
    };
    tovi::FolderSearch result;
    // Each run replaces the result, so the counts below belong to one search and are not a sum.
    const double ms = bestOf(3, [&] { result = tovi::searchFolder(dir.path(), false, match); });
    std::printf("%lld hits in %d files, %lld unreadable\n", qlonglong(result.hits.size()), result.filesSearched,
                qlonglong(result.unreadable.size()));
    // At least 100 × 10 = 1,000 hits are required, not exactly that many, since the prose may hold
    // the word itself. This comes before the report because a search that skipped files would look
    // fast.
    if (result.filesSearched != kFiles || result.hits.size() < kFiles * kWordsPerFile || !result.unreadable.isEmpty()) {
        std::printf("the search missed files or words\n");
        return 1;
    }
    report("search a folder of 100 files of 100,000 characters", ms, 2000);
    return finish();
}
