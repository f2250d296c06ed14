// Reading and writing a 1,000,000-character Japanese RTF document with a formatting change
// every few lines, against LibreOffice's conversion of the same file to plain text; and the same
// text with a ruby every 50 characters, against the text without.
#include "base/fonts.h"
#include "benchdocument.h"
#include "benchsupport.h"
#include "richtext/annotations.h"
#include "richtext/rtfreader.h"
#include "richtext/rtfwriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

using namespace Qt::StringLiterals;

using bench::bestOf;

// Measures writing and reading of a plain document first, then of the same text with rubies, so
// that the plain times can serve as the base for the ruby targets. LibreOffice converts the RTF
// written here, and its time gives two more targets when it is installed. Verdicts are held back
// to the end and gathered in a local list, which decides the exit code: 0 with all met, 1 with a
// miss, 2 when the file cannot be written.
int main(int argc, char **argv)
{
    // The offscreen platform lets the benchmark run without a display, and has to be chosen before
    // QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tovi::installJapaneseFontSubstitutes();

    QTextDocument doc;
    buildDocument(&doc, 1'000'000);
    std::printf("document: %d characters, %d paragraphs\n", doc.characterCount(), doc.blockCount());

    QByteArray rtf;
    const double writeMs = bestOf(3, [&] { rtf = tovi::rtf::write(&doc); });
    std::printf("write  %9.1f ms  (%lld bytes of RTF)\n", writeMs, qlonglong(rtf.size()));
    QTextDocument back;
    const double readMs = bestOf(3, [&] { tovi::rtf::read(rtf, &back); });
    std::printf("read   %9.1f ms  (%d characters)\n", readMs, back.characterCount());

    QTemporaryDir dir;
    const QString path = dir.filePath(u"bench.rtf"_s);
    QFile f(path);
    // A short write counts as failure too, since soffice would then convert less text than we
    // read.
    if (!f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 2;
    }
    f.close();

    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    // Stays negative without soffice, which is how the verdicts at the end know to leave the
    // comparison out.
    double loMs = -1;
    if (!soffice.isEmpty()) {
        auto convert = [&] {
            QProcess p;
            p.start(soffice, {u"--headless"_s, u"--norestore"_s,
                              u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s),
                              u"--convert-to"_s, u"txt"_s, u"--outdir"_s, dir.path(), path});
            p.waitForFinished(600000);
        };
        loMs = bestOf(1, convert);
        std::printf("soffice --convert-to txt  %9.1f ms  (first run, profile created)\n", loMs);
        // Replaces the first figure, so the targets rest on a run that did not have to create a
        // profile.
        loMs = bestOf(1, convert);
        std::printf("soffice --convert-to txt  %9.1f ms  (profile in place)\n", loMs);
    } else {
        std::printf("soffice not installed: no comparison\n");
    }

    // The same text with a ruby over two characters every 50, each an EQ field in the RTF.
    QTextDocument withRuby;
    // Built anew instead of marking doc, so the two documents differ in their rubies alone.
    buildDocument(&withRuby, 1'000'000);
    int rubies = 0;
    {
        tovi::annotation::Ruby r;
        r.reading = u"よみがな"_s;
        QTextCursor c(&withRuby);
        // One edit block makes the thousands of format changes a single edit, with one undo step
        // and one update of the layout.
        c.beginEditBlock();
        // characterCount includes the final paragraph separator, so the last position a cursor can
        // take is one less. With a count of 103 the loop visits 0, 50 and 100, and the last
        // selection ends at 102; with 102 it stops after 50.
        for (int at = 0; at + 2 < withRuby.characterCount(); at += 50) {
            c.setPosition(at);
            c.setPosition(at + 2, QTextCursor::KeepAnchor);
            // Within one line: the base holds no line or paragraph end.
            if (c.selectedText().contains(QChar::ParagraphSeparator) || c.selectedText().contains(QChar::LineSeparator))
                continue;
            QTextCharFormat f;
            tovi::annotation::setRuby(f, r, r.reading, tovi::annotation::newId());
            // Merging sets only the ruby's properties and leaves the font, size and colour already
            // on the two characters. The id is new for each ruby, so no two of them share one.
            c.mergeCharFormat(f);
            ++rubies;
        }
        c.endEditBlock();
    }
    QByteArray rubyRtf;
    const double writeRubyMs = bestOf(3, [&] { rubyRtf = tovi::rtf::write(&withRuby); });
    std::printf("with %d rubies: write %9.1f ms  (%lld bytes of RTF), %.2fx the text without\n", rubies,
                writeRubyMs, qlonglong(rubyRtf.size()), writeRubyMs / writeMs);
    QTextDocument rubyBack;
    const double readRubyMs = bestOf(3, [&] { tovi::rtf::read(rubyRtf, &rubyBack); });
    int rubiesBack = 0;
    // Counted from the document that was read, block by block, so that a fast reader that drops
    // rubies shows up below.
    for (QTextBlock b = rubyBack.begin(); b.isValid(); b = b.next()) rubiesBack += int(tovi::annotation::rubiesOf(b).size());
    std::printf("with %d rubies: read  %9.1f ms  (%d rubies read back), %.2fx the text without\n", rubies,
                readRubyMs, rubiesBack, readRubyMs / readMs);

    QStringList missed;
    // The time must be strictly below the target. A miss is noted by name and the remaining checks
    // still run.
    auto verdict = [&](const char *what, double ms, double target) {
        const bool pass = ms < target;
        if (!pass) missed << QString::fromUtf8(what);
        std::printf("%-34s %9.1f ms  target < %.1f ms  %s\n", what, ms, target, pass ? "PASS" : "MISS");
    };
    verdict("read, against 1 s", readMs, 1000);
    // Relative to this run's own plain reading: 500 ms without rubies allows 650 ms with them.
    verdict("read with ruby, against 1.3x without", readRubyMs, readMs * 1.3);
    verdict("write with ruby, against 1.3x without", writeRubyMs, writeMs * 1.3);
    // Not a matter of speed, but a lost or doubled ruby fails the run just as a missed time does.
    if (rubiesBack != rubies) {
        missed << u"rubies read back"_s;
        std::printf("rubies read back: %d of %d  MISS\n", rubiesBack, rubies);
    }
    if (loMs > 0) {
        // If the conversion takes 4,000 ms, reading has to take less than 800. The conversion
        // includes the start of LibreOffice, while ours is timed inside the running process.
        verdict("read, against 1/5 of LibreOffice", readMs, loMs / 5);
        verdict("write, against 1/5 of LibreOffice", writeMs, loMs / 5);
    }
    if (missed.isEmpty()) {
        std::printf("all targets met\n");
        return 0;
    }
    std::printf("%lld target(s) missed:\n", qlonglong(missed.size()));
    for (const QString &m : missed) std::printf("  MISSED: %s\n", qPrintable(m));
    return 1;
}
