// 青空文庫 notation of a 1,000,000-character manuscript with a ruby every 50 characters: the
// writer and the reader on their own, and the conversion function as the command line runs it
// (tovi --convert-to aozora --from aozora: the file read, taken as notation, written again).
#include "app/convert.h"
#include "benchprose.h"
#include "benchsupport.h"
#include "richtext/annotations.h"
#include "richtext/aozora.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextStream>
#include <cstdio>

using namespace Qt::StringLiterals;

using bench::bestOf;

// Times the 青空文庫 writer and reader on a long text and prints each figure against a limit. It
// builds notation from generated prose, reads that into a document, and writes the document out
// again; that written notation then feeds the timed read, the file conversion and the
// one-paragraph runs, so the order of the steps matters. The notation must survive being read and
// written once more before the conversion is timed. The exit code is 0 when all limits are met, 1
// when one is missed, and 2 when the round trip differs or the input file cannot be written.
int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, since its constructor loads the platform
    // plugin. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // The prose with a two-character ruby every 50 characters, each in its own ｜ form so that
    // the base is the same whatever stands before it.
    const QString prose = benchProse(1'000'000);
    QString source;
    // Each ruby adds five characters (｜《るび》), at most one for every 50 of prose: 1,000,000
    // characters grow by up to 100,000, well inside the extra fifth of 200,000.
    source.reserve(prose.size() + prose.size() / 5);
    int rubies = 0;
    for (qsizetype at = 0; at < prose.size(); at += 50) {
        const QStringView chunk = QStringView(prose).sliced(at, std::min<qsizetype>(50, prose.size() - at));
        // The size test comes first because first(2) needs two characters, which the last chunk
        // may not have. A base with a line break in it would run across two paragraphs, so such a
        // chunk is copied without a ruby.
        if (chunk.size() >= 2 && !chunk.first(2).contains(u'\n')) {
            source += u'｜';
            source += chunk.first(2);
            source += u"《るび》"_s;
            source += chunk.sliced(2);
            ++rubies;
        } else {
            source += chunk;
        }
    }
    QTextDocument doc;
    tovi::aozora::read(source, &doc);
    int found = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) found += int(tovi::annotation::rubiesOf(b).size());
    std::printf("document: %d characters, %d paragraphs, %d rubies (%d written)\n", doc.characterCount(),
                doc.blockCount(), found, rubies);

    QString notation;
    const double writeMs = bestOf(3, [&] { notation = tovi::aozora::write(&doc); });
    std::printf("write  %9.1f ms  (%lld characters of notation)\n", writeMs, qlonglong(notation.size()));
    QTextDocument back;
    const double readMs = bestOf(3, [&] { tovi::aozora::read(notation, &back); });
    std::printf("read   %9.1f ms  (%d characters)\n", readMs, back.characterCount());
    // The cheap count is compared first, then the whole notation. Every timed read goes into the
    // same document, so this also fails if a read adds to the old contents instead of replacing
    // them.
    if (back.characterCount() != doc.characterCount() || tovi::aozora::write(&back) != notation) {
        std::fprintf(stderr, "the notation read back differs\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString in = dir.filePath(u"manuscript.txt"_s);
    QFile f(in);
    const QByteArray bytes = tovi::aozora::encodeFile(notation);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(in));
        return 2;
    }
    // Closing flushes the buffered bytes, so that the conversion finds the whole file on disk.
    f.close();
    int run = 0;
    const double convertMs = bestOf(3, [&] {
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        // The counter gives each run its own target, out0, then out1 and so on, so that no run
        // meets the output of an earlier one.
        tovi::ConvertRequest request{u"aozora"_s, dir.filePath(u"out%1"_s.arg(run++)), {in}, {}, false};
        request.from = u"aozora"_s;
        if (tovi::runConversion(request, out, err) != 0) std::fprintf(stderr, "%s", qPrintable(errText));
    });
    std::printf("convert (runConversion, file to file)  %9.1f ms  (%lld bytes)\n", convertMs, qlonglong(bytes.size()));

    // The same without a paragraph break: one paragraph of a million characters.
    QString oneLine = notation;
    oneLine.remove(u"\r\n"_s);
    QTextDocument single;
    const double readOneMs = bestOf(3, [&] { tovi::aozora::read(oneLine, &single); });
    QString singleNotation;
    const double writeOneMs = bestOf(3, [&] { singleNotation = tovi::aozora::write(&single); });
    std::printf("one paragraph: read %9.1f ms, write %9.1f ms\n", readOneMs, writeOneMs);

    QStringList missed;
    auto verdict = [&](const char *what, double ms, double target) {
        // A time equal to the target counts as missed.
        const bool pass = ms < target;
        if (!pass) missed << QString::fromUtf8(what);
        std::printf("%-34s %9.1f ms  target < %.1f ms  %s\n", what, ms, target, pass ? "PASS" : "MISS");
    };
    verdict("write, against 1 s", writeMs, 1000);
    verdict("read, against 1 s", readMs, 1000);
    verdict("convert --from aozora, against 1 s", convertMs, 1000);
    verdict("one paragraph, read, against 1 s", readOneMs, 1000);
    verdict("one paragraph, write, against 1 s", writeOneMs, 1000);
    if (missed.isEmpty()) {
        std::printf("all targets met\n");
        return 0;
    }
    std::printf("%lld target(s) missed:\n", qlonglong(missed.size()));
    for (const QString &m : missed) std::printf("  MISSED: %s\n", qPrintable(m));
    return 1;
}
