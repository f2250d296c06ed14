// A 100,000-character manuscript on 20×20 原稿用紙 sheets in 縦書き, written as PDF; beside it
// LibreOffice converting the same text, set on a vertical (tb-rl) page style, to PDF.
#include "base/fonts.h"
#include "base/settings.h"
#include "printing/previewprinter.h"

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
#include <QTextBlock>
#include <cstdio>

using namespace bench;

namespace {

QString escaped(QString text)
{
    // The ampersand has to go first: done last, it would escape the ampersands of the entities
    // just written for the angle brackets. The text is taken by value because replace() changes it
    // in place.
    return text.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s);
}

// A flat OpenDocument text whose page style writes from top to bottom, right to left.
QByteArray verticalOdt(const QTextDocument &doc)
{
    QString body;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QStringList lines = b.text().split(QChar::LineSeparator);
        // QTextBlock holds a line break inside a paragraph as U+2028. The parts are joined with
        // the control character U+0001, which passes through escaped() unchanged and only then
        // becomes the line-break element, whose own angle brackets must not be escaped.
        body += u"<text:p text:style-name=\"P\">"_s + escaped(lines.join(u"\x01"_s)).replace(u"\x01"_s, u"<text:line-break/>"_s) +
                u"</text:p>\n"_s;
    }
    // The page is 11 × 8.5 inches in landscape with margins of one inch. The names have to agree:
    // the master page refers to the layout PL, and each paragraph of the body to the style P.
    const QString head = uR"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="IPAMincho" svg:font-family="IPAMincho" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"/>
</office:font-face-decls>
<office:automatic-styles>
 <style:page-layout style:name="PL">
  <style:page-layout-properties fo:page-width="27.94cm" fo:page-height="21.59cm" style:print-orientation="landscape"
   fo:margin-top="2.54cm" fo:margin-bottom="2.54cm" fo:margin-left="2.54cm" fo:margin-right="2.54cm"
   style:writing-mode="tb-rl"/>
 </style:page-layout>
 <style:style style:name="P" style:family="paragraph">
  <style:text-properties style:font-name-asian="IPAMincho" style:font-size-asian="12pt" style:font-name="IPAMincho" fo:font-size="12pt"/>
 </style:style>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="PL"/>
</office:master-styles>
<office:body><office:text>
)"_s;
    // The encoding has to match the one declared in the XML header.
    return (head + body + u"</office:text></office:body></office:document>\n"_s).toUtf8();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tovi::installJapaneseFontSubstitutes();
    QTemporaryDir dir;
    // Kept in the temporary folder, so that the run neither reads nor changes the user's own
    // settings.
    tovi::Settings::setStorageFolder(dir.filePath(u"settings"_s));

    QTextDocument doc;
    buildDocument(&doc, 100'000);

    tovi::PreviewPrinter printer;
    printer.Setup.Mode = tovi::PrintMode::Sheets;
    printer.Setup.Vertical = true;
    printer.Setup.Orientation = QPageLayout::Landscape;
    printer.DocumentName = u"manuscript.rtf"_s;
    const QString pdf = dir.filePath(u"ours.pdf"_s);
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        // Each run writes the same path, so the sizes read below are those of the third run's
        // file.
        if (!printer.writePdf(doc, pdf)) return 2;
        runs.push_back(msSince(t));
    }
    const double ours = median(runs);
    std::printf("%d characters: %d sheets of 20×20 in 縦書き, %lld bytes of PDF (median of 3)\n",
                doc.characterCount() - 1, printer.pageCount(), qlonglong(QFileInfo(pdf).size()));
    // A sheet has 20 × 20 = 400 squares, so 100,000 characters fill 250 sheets, and squares left
    // blank at paragraph ends add to that. A lower count fails the run before any figure is
    // reported.
    if (printer.pageCount() < 250) return 2;
    reportPdfSize("ours", pdf);
    report("our 原稿用紙 sheets to PDF", ours, 3000);
    // Before the sheets carried their text (Qt wrote it as glyphs alone): 167 to 171 ms on this
    // machine, and 1,450,851 bytes on Debian's IPA fonts. The text may cost no time beyond the
    // runs' spread, and no more than half as many bytes again.
    report("the same, against the sheets without their text", ours, 190);
    // The limit works out at 1.5 × 1,450,851 = 2,176,276.5 bytes.
    constexpr double kBytesWithoutText = 1'450'851;
    const double bytes = double(QFileInfo(pdf).size());
    const bool small = bytes < 1.5 * kBytesWithoutText;
    // The size is not a time, so it does not go through report(); a miss is entered in the list by
    // hand and the line below is laid out to match.
    if (!small) missedTargets().emplace_back("PDF size, against 1.5x the sheets without their text");
    std::printf("%-56s %9.2fx  (target < 1.5x)  %s\n", "PDF size, against the sheets without their text",
                bytes / kBytesWithoutText, small ? "PASS" : "MISS");

    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    // The comparison is optional: without LibreOffice the run ends here with our own figures.
    if (soffice.isEmpty()) {
        std::printf("soffice not installed: no comparison\n");
        return finish();
    }
    const QString odtPath = dir.filePath(u"manuscript.fodt"_s);
    QFile odt(odtPath);
    if (!odt.open(QIODevice::WriteOnly) || odt.write(verticalOdt(doc)) <= 0) return 2;
    // Closing flushes the file, which soffice opens from its own process.
    odt.close();
    auto convert = [&] {
        QProcess p;
        // A profile of its own keeps the conversion apart from the user's LibreOffice settings and
        // from an instance already running. The temporary path is absolute, so its leading slash
        // completes the file URL.
        p.start(soffice, {u"--headless"_s, u"--norestore"_s, u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s),
                          u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, dir.filePath(u"lo"_s), odtPath});
        QElapsedTimer lo;
        lo.start();
        // The limit is 20 minutes, since waitForFinished() would otherwise give up after 30
        // seconds.
        p.waitForFinished(1200000);
        return msSince(lo);
    };
    convert(); // the first run makes LibreOffice's profile
    const double libreOffice = convert();
    QProcess info;
    info.start(u"pdfinfo"_s, {dir.filePath(u"lo/manuscript.pdf"_s)});
    info.waitForFinished(60000);
    // Takes what follows "Pages:" up to the end of that line, so a line with 250 padded by spaces
    // gives "250". If pdfinfo did not run, the output is empty and a question mark is printed
    // instead.
    const QString pages = QString::fromUtf8(info.readAllStandardOutput()).section(u"Pages:"_s, 1).section(u'\n', 0, 0).trimmed();
    std::printf("soffice --convert-to pdf, the same text on a vertical page style: %.0f ms, %s pages\n", libreOffice,
                qPrintable(pages.isEmpty() ? u"?"_s : pages));
    // LibreOffice names its output after the input, so manuscript.fodt becomes manuscript.pdf in
    // the folder given as --outdir.
    reportPdfSize("LibreOffice's", dir.filePath(u"lo/manuscript.pdf"_s));
    return finish();
}
