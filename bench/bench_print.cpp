// Laying a 1,000,000-character Japanese manuscript out into pages and writing them as PDF,
// against LibreOffice's conversion of the same document (as RTF) to PDF, in the same run.
#include "base/fonts.h"
#include "base/settings.h"
#include "printing/previewprinter.h"
#include "richtext/rtfwriter.h"

#include "benchdocument.h"
#include "benchsupport.h"
#include "pdfsize.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

using namespace bench;

// Times one pass of layout and PDF writing, then hands the same document to LibreOffice as RTF and
// sets a third of its time as the target. The exit code is 2 when a step fails or the result is
// implausibly short, and otherwise what finish returns.
int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed; a platform
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tovi::installJapaneseFontSubstitutes();
    QTemporaryDir dir;
    tovi::Settings::setStorageFolder(dir.filePath(u"settings"_s)); // the start page settings

    QTextDocument doc;
    buildDocument(&doc, 1'000'000);

    tovi::PreviewPrinter printer;
    const QString pdf = dir.filePath(u"ours.pdf"_s);
    QElapsedTimer t;
    t.start();
    if (!printer.writePdf(doc, pdf)) return 2;
    const double ours = msSince(t);
    std::printf("%d characters: %d pages, %lld bytes of PDF\n", doc.characterCount() - 1, printer.pageCount(),
                qlonglong(QFileInfo(pdf).size()));
    // A million characters in fewer pages would mean that text was lost, and the time would be
    // worthless.
    if (printer.pageCount() < 500) return 2;
    reportPdfSize("ours", pdf);

    const QString rtfPath = dir.filePath(u"manuscript.rtf"_s);
    QFile rtf(rtfPath);
    if (!rtf.open(QIODevice::WriteOnly) || rtf.write(tovi::rtf::write(&doc)) <= 0) return 2;
    // Closed here so that the buffered end of the RTF is on disk before soffice opens it.
    rtf.close();
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty()) {
        std::printf("soffice not installed: no comparison\n");
        // With nothing to compare against, the limit of 1e9 ms, over eleven days, lets the time be
        // reported without a miss.
        report("our layout and PDF", ours, 1e9);
        return finish();
    }
    // The profile lies in the temporary folder, apart from the user's own, and both runs share it.
    // The time includes the start of the program.
    auto convert = [&] {
        QProcess p;
        p.start(soffice, {u"--headless"_s, u"--norestore"_s, u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s),
                          u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, dir.filePath(u"lo"_s), rtfPath});
        QElapsedTimer lo;
        lo.start();
        p.waitForFinished(1200000);
        return msSince(lo);
    };
    convert(); // the first run makes LibreOffice's profile
    const double libreOffice = convert();
    std::printf("soffice --convert-to pdf: %.0f ms\n", libreOffice);
    reportPdfSize("LibreOffice's", dir.filePath(u"lo/manuscript.pdf"_s));
    // If LibreOffice takes 30,000 ms, ours has to stay within 10,000.
    report("our layout and PDF of the same document", ours, libreOffice / 3);
    return finish();
}
