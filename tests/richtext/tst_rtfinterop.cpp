// Our RTF as LibreOffice reads it: the document is converted to flat ODT by a headless
// LibreOffice and every paragraph, run, table cell and picture is compared with what we wrote.
// And as pandoc reads it: its plain text is ours.
#include "richtext/rtfreader.h"
#include "richtext/rtfwriter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QXmlStreamReader>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One formatted stretch of text in the test document. buildDocument() writes it and runs() looks
// it up again by its exact text, so a text must be unique within its paragraph, and two neighbours
// must differ in format or they come back as one span.
struct RunSpec {
    int para;
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = {}; // invalid: automatic
    QColor background = {};
    QString font = u"ＭＳ 明朝"_s;
    qreal size = 10.5;
    // The default of 100 is left unset in the document, and runs() then expects no text scale or
    // 100%.
    int stretch = 100; // percent
    qreal spacing = 0; // pixels
    QFont::Capitalization caps = QFont::MixedCase;
    bool hidden = false;
};

const QString kGothic = u"ＭＳ ゴシック"_s;

// Rows are inserted in array order and grouped by the paragraph index, which counts into kParas.
// The plain run that closes paragraph 0 shows whether the colours before it are switched off
// again.
const RunSpec kRuns[] = {
    {0, u"本文は明朝体、"_s},
    {0, u"太字"_s, true},
    {0, u"斜体"_s, false, true},
    {0, u"下線"_s, false, false, true},
    {0, u"赤字"_s, false, false, false, Qt::red},
    {0, u"背景色"_s, false, false, false, {}, Qt::yellow},
    {0, u"自動の色に戻る"_s},
    {1, u"ゴシック二十ポ"_s, true, false, false, {}, {}, kGothic, 20},
    {1, u"ｶﾀｶﾅ①②\t③"_s, false, false, false, {}, {}, kGothic, 9},
    {1, uR"(Latin \{} text)"_s, false, true, true, Qt::blue, {}, u"ＭＳ 明朝"_s, 9},
    {2, u"右揃え\u2028二行目"_s},
    {2, u"𠮷é"_s, true},
    {3, u"均等割付の段落です。"_s, false, false, false, Qt::red, Qt::cyan},
    {4, u"長体"_s, false, false, false, {}, {}, u"ＭＳ 明朝"_s, 10.5, 80},
    {4, u"字間"_s, false, false, false, {}, {}, u"ＭＳ 明朝"_s, 10.5, 100, 3},
    {4, u"Capitals"_s, false, false, false, {}, {}, u"ＭＳ 明朝"_s, 10.5, 100, 0, QFont::AllUppercase},
    {4, u"Small"_s, false, false, false, {}, {}, u"ＭＳ 明朝"_s, 10.5, 100, 0, QFont::SmallCaps},
    {4, u"隠し"_s, false, false, false, {}, {}, u"ＭＳ 明朝"_s, 10.5, 100, 0, QFont::MixedCase, true},
    {4, u"隠し下線"_s, false, false, true, {}, {}, u"ＭＳ 明朝"_s, 10.5, 100, 0, QFont::MixedCase, true},
    {5, u"行間固定"_s},
    {6, u"最小行間"_s},
    {7, u"一行半"_s},
};

// Format of one paragraph. Lengths are in pixels at 96 per inch, so one pixel is 15 twips and a
// left margin of 30 is expected back as 450 twips.
struct ParaSpec {
    const char *name;
    Qt::Alignment align;
    qreal left, indent, right; // pixels
    QTextBlockFormat::LineHeightTypes lineType = QTextBlockFormat::SingleHeight;
    qreal lineHeight = 0; // pixels, or percent
};

// A paragraph's position here is the number used in RunSpec::para and also its index in
// Odt::paragraphs, because these paragraphs come first in the document.
const ParaSpec kParas[] = {
    {"left, no indents", Qt::AlignLeft, 0, 0, 0},
    {"centred, hanging first line", Qt::AlignHCenter, 30, -15, 20},
    {"right, first-line indent", Qt::AlignRight, 0, 20, 0},
    {"justified, both sides indented", Qt::AlignJustify, 40, 0, 40},
    {"letter shapes and hidden text", Qt::AlignLeft, 0, 0, 0},
    {"line spacing exactly", Qt::AlignLeft, 0, 0, 0, QTextBlockFormat::FixedHeight, 20},
    {"line spacing at least", Qt::AlignLeft, 0, 0, 0, QTextBlockFormat::MinimumHeight, 30},
    {"one and a half lines", Qt::AlignLeft, 0, 0, 0, QTextBlockFormat::ProportionalHeight, 150},
};

const QStringList kCells = {u"表のセル"_s, u"二つ目"_s};
const QList<qreal> kColumnWidths = {100, 200}; // pixels
const QSize kImageSize(30, 20);
// For the 30 by 20 image a width of 45 gives a height of 45 * 20 / 30 = 30 pixels.
const qreal kImageWidth = 45; // pixels: the height follows the aspect

// LibreOffice writes lengths in inches with four decimals.
int toTwips(const QString &length)
{
    // Twips per unit, at 1440 to the inch: "0.3125in" becomes 450. Four decimals of an inch are
    // off by less than a tenth of a twip, so rounding gives the whole number back.
    static const std::pair<QLatin1StringView, qreal> units[] = {
        {"in"_L1, 1440}, {"cm"_L1, 1440 / 2.54}, {"mm"_L1, 144 / 2.54}, {"pt"_L1, 20}};
    // A property that is absent counts as zero, so a paragraph without a margin attribute matches
    // an expected margin of 0.
    if (length.isEmpty()) return 0;
    for (const auto &[unit, twips] : units)
        if (length.endsWith(unit)) return qRound(length.chopped(unit.size()).toDouble() * twips);
    // An unknown unit, such as a percentage, gives a value that no expected length equals, so the
    // comparison fails instead of passing as 0.
    return INT_MIN;
}

// A piece of text with the name of the innermost text:span style around it. The style is empty for
// text that stands directly in the paragraph.
struct Span {
    QString style;
    QString text;
};

// The spans are in reading order and some may be empty, since readParagraph() opens a new one
// after each nested element. Joining them gives the paragraph's text.
struct LoParagraph {
    QString style;
    QList<Span> spans;
    QString text() const
    {
        QString t;
        for (const Span &s : spans) t += s.text;
        return t;
    }
};

// The parts of a flat ODT document these tests look at.
struct Odt {
    QHash<QString, QString> fontFamilies;              // font face name → family
    QHash<QString, QHash<QString, QString>> styles;    // automatic style → its properties
    QStringList body;                                  // "p:text" or "table", top level only
    QList<LoParagraph> paragraphs;                     // top level only
    // One entry per table:table-cell in document order, with the text of the cell's paragraphs run
    // together. Covered cells get no entry.
    QStringList cells;
    QStringList columns; // the first table's column styles, one per column
    // Grows in step with images: the attributes at index i belong to the picture at index i.
    QList<QXmlStreamAttributes> frames;
    QList<QImage> images;
    QList<std::pair<QString, QString>> links; // address, text
    QString error;

    void parse(QXmlStreamReader &xml);

private:
    // Appends to p and, for links and pictures, to the lists of this object. Entered on a start
    // element, it returns on the matching end element.
    void readParagraph(QXmlStreamReader &xml, LoParagraph &p, const QString &style);
};

// Flattens nested markup by calling itself for each text:span and text:a. Each call consumes its
// element up to the end tag, so the caller goes on right behind it. Characters inside elements it
// does not name are still added to the current span.
void Odt::readParagraph(QXmlStreamReader &xml, LoParagraph &p, const QString &style)
{
    // Copied into a string because the view that qualifiedName() returns does not outlive the next
    // readNext().
    const QString end = xml.qualifiedName().toString();
    p.spans.append({style, {}});
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.qualifiedName() == end) return;
        if (xml.isCharacters()) {
            p.spans.last().text += xml.text();
        } else if (xml.isStartElement()) {
            const auto name = xml.qualifiedName();
            if (name == "text:span"_L1) {
                readParagraph(xml, p, xml.attributes().value("text:style-name"_L1).toString());
                // The last span now belongs to the nested element. Text that follows it needs a
                // fresh span in the outer style, or it would be counted as part of the inner one.
                p.spans.append({style, {}});
            } else if (name == "text:a"_L1) {
                const QString href = xml.attributes().value("xlink:href"_L1).toString();
                // The nested call adds its own spans from this index on, so joining them from here
                // to the end gives the link's text even when it is split over several styles.
                const qsizetype first = p.spans.size();
                readParagraph(xml, p, style);
                QString text;
                for (qsizetype i = first; i < p.spans.size(); ++i) text += p.spans[i].text;
                links.append({href, text});
                p.spans.append({style, {}});
            } else if (name == "text:s"_L1) {
                // ODF collapses runs of blanks and writes them as text:s with a count. Without
                // text:c the element stands for one space.
                const int n = xml.attributes().hasAttribute("text:c"_L1)
                                  ? xml.attributes().value("text:c"_L1).toInt()
                                  : 1;
                p.spans.last().text += QString(n, u' ');
            } else if (name == "text:tab"_L1) {
                p.spans.last().text += u'\t';
            } else if (name == "text:line-break"_L1) {
                p.spans.last().text += QChar(0x2028);
            } else if (name == "draw:frame"_L1) {
                frames.append(xml.attributes());
                // A visible placeholder. structure() puts the same word in place of Qt's object
                // replacement character before it compares.
                p.spans.last().text += u"[image]"_s;
                QByteArray data;
                // Runs to the end of the frame, so that nothing inside it reaches the paragraph's
                // text. The embedded picture is base64 text in office:binary-data.
                while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::EndElement &&
                                         xml.qualifiedName() == "draw:frame"_L1)) {
                    if (xml.isStartElement() && xml.qualifiedName() == "office:binary-data"_L1)
                        data = QByteArray::fromBase64(xml.readElementText().toLatin1());
                }
                // Appended even when no data was found. The image is then null, but the list stays
                // as long as frames.
                images.append(QImage::fromData(data));
            }
        }
    }
}

// Makes one pass over the file. Style properties are collected as their elements go by, and each
// paragraph is handed whole to readParagraph(), so this loop does not see what is inside it.
// Results are appended, so the object should start out empty.
void Odt::parse(QXmlStreamReader &xml)
{
    QString style;
    // Points into the styles hash at the entry of the latest style:style. Inserting can move
    // entries, so the pointer is set anew with each style. It is null until the first one, and
    // properties that come earlier are dropped.
    QHash<QString, QString> *props = nullptr;
    int tableDepth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (xml.qualifiedName() == "table:table"_L1) --tableDepth;
            continue;
        }
        if (!xml.isStartElement()) continue;
        const auto name = xml.qualifiedName();
        const QXmlStreamAttributes attrs = xml.attributes();
        if (name == "style:font-face"_L1) {
            QString family = attrs.value("svg:font-family"_L1).toString();
            // A family name with spaces is written in single quotes. They are taken off so that
            // the name compares equal to the font set in the document.
            if (family.startsWith(u'\'') && family.endsWith(u'\'')) family = family.mid(1, family.size() - 2);
            fontFamilies.insert(attrs.value("style:name"_L1).toString(), family);
        } else if (name == "style:style"_L1) {
            props = &styles[attrs.value("style:name"_L1).toString()];
        } else if (props && (name == "style:text-properties"_L1 || name == "style:paragraph-properties"_L1 ||
                             name == "style:table-column-properties"_L1)) {
            // Text, paragraph and column properties of a style share one map, told apart by their
            // qualified names such as "fo:margin-left" and "fo:font-size".
            for (const QXmlStreamAttribute &a : attrs) props->insert(a.qualifiedName().toString(), a.value().toString());
        } else if (name == "table:table"_L1) {
            // Only the outermost table is entered in body. The depth still counts nested ones, so
            // that their paragraphs are not taken for top-level ones.
            if (tableDepth++ == 0) body.append(u"table"_s);
        } else if (name == "table:table-column"_L1) {
            // Holds for columns of the first top-level table and not of one nested in it.
            // Paragraph entries start with "p:", so a paragraph reading "table" is not counted.
            if (tableDepth == 1 && body.count(u"table"_s) == 1) {
                // Equal neighbouring columns may be written as one element with a repeat count. It
                // is unrolled here to keep one entry per column.
                const int n = attrs.hasAttribute("table:number-columns-repeated"_L1)
                                  ? attrs.value("table:number-columns-repeated"_L1).toInt()
                                  : 1;
                for (int i = 0; i < n; ++i) columns.append(attrs.value("table:style-name"_L1).toString());
            }
        } else if (name == "table:table-cell"_L1) {
            cells.append(QString());
        } else if (name == "text:p"_L1 || name == "text:h"_L1) {
            LoParagraph p;
            p.style = attrs.value("text:style-name"_L1).toString();
            readParagraph(xml, p, QString());
            // Text inside a table goes to the cell opened last and stays out of body and
            // paragraphs, whose indexes therefore count top-level paragraphs alone.
            if (tableDepth > 0) {
                if (!cells.isEmpty()) cells.last() += p.text();
            } else {
                body.append(u"p:"_s + p.text());
                paragraphs.append(p);
            }
        }
    }
    // Also set when the file ends too early. convert() passes this text on as its result.
    if (xml.hasError()) error = xml.errorString();
}

// A table from its start element on: "{(a|b)(c|d)}" for two rows of two cells, the paragraphs
// of a cell joined by "/", a nested table in its place, "RxC:" before a cell that spans,
// "-" for a covered cell.
QString tableShape(QXmlStreamReader &xml)
{
    QString s = u"{"_s;
    bool firstCell = true;
    // Counts the paragraphs and tables met so far in the current cell, to put "/" before the
    // second and later ones. Being local, it survives the call for a nested table.
    int items = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        const auto name = xml.qualifiedName();
        if (xml.isEndElement()) {
            // This is the end of the table the call was made for, because a nested table's end tag
            // is consumed by the call that reads it.
            if (name == "table:table"_L1) return s + u'}';
            if (name == "table:table-row"_L1) s += u')';
            continue;
        }
        if (!xml.isStartElement()) continue;
        if (name == "table:table-row"_L1) {
            s += u'(';
            firstCell = true;
        } else if (name == "table:table-cell"_L1 || name == "table:covered-table-cell"_L1) {
            if (!firstCell) s += u'|';
            firstCell = false;
            items = 0;
            if (name == "table:covered-table-cell"_L1) s += u'-';
            // A missing attribute reads as 0, so an ordinary cell gets no prefix. A cell that
            // spans two rows and gives no column count becomes "2x1:".
            const int rows = xml.attributes().value("table:number-rows-spanned"_L1).toInt();
            const int cols = xml.attributes().value("table:number-columns-spanned"_L1).toInt();
            if (rows > 1 || cols > 1) s += u"%1x%2:"_s.arg(qMax(rows, 1)).arg(qMax(cols, 1));
        } else if (name == "text:p"_L1) {
            if (items++) s += u'/';
            // Child elements are included because the text of a cell may sit inside text:span. The
            // call also moves the reader to the paragraph's end tag.
            s += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == "table:table"_L1) {
            if (items++) s += u'/';
            s += tableShape(xml);
        }
    }
    return s;
}

// The colour as "#rrggbb", or "auto". The window font colour flag is asked first, since a style
// may carry a plain colour beside it; with neither present the colour is automatic too.
QString normalColor(const QHash<QString, QString> &props)
{
    if (props.value(u"style:use-window-font-color"_s) == "true"_L1) return u"auto"_s;
    return props.value(u"fo:color"_s, u"auto"_s);
}

} // namespace

// initTestCase() builds one document and converts it once, and structure(), paragraphs(), runs(),
// table() and picture() only read the result. The remaining tests build or load their own
// documents. Without soffice the LibreOffice tests skip themselves.
class tst_RtfInterop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void structure();
    void paragraphs_data();
    void paragraphs();
    void runs_data();
    void runs();
    void table();
    void picture();
    void nestedAndMergedTables();
    void libreOfficeJapaneseRuns_data();
    void libreOfficeJapaneseRuns();
    void hyperlinks();
    void pageBreaksAndFormFeeds();
    void pandocPlainText();

private:
    void buildDocument();
    QString convert(const QByteArray &rtf, Odt *odt, const QString &name);

    // Holds the RTF and converted files and also the LibreOffice profile, which later conversions
    // use again. It is removed together with the test object.
    QTemporaryDir m_dir;
    // Kept after the conversion because structure() walks it to work out the expected body.
    QTextDocument m_doc;
    Odt m_odt;
    bool m_haveLo = false;
    std::optional<Odt> m_fixtureOdt; // of libreoffice-ja.rtf after our reader and writer
};

// Writes the paragraphs of kParas with their runs, then an empty paragraph, the table, the picture
// and an empty last paragraph. The tests rely on kParas coming first and on there being one table
// and one picture.
void tst_RtfInterop::buildDocument()
{
    QTextCursor c(&m_doc);
    for (int p = 0; p < int(std::size(kParas)); ++p) {
        QTextBlockFormat bf;
        bf.setAlignment(kParas[p].align);
        bf.setLeftMargin(kParas[p].left);
        bf.setTextIndent(kParas[p].indent);
        bf.setRightMargin(kParas[p].right);
        if (kParas[p].lineType != QTextBlockFormat::SingleHeight) bf.setLineHeight(kParas[p].lineHeight, kParas[p].lineType);
        // A new document already has one empty block. Inserting another for the first paragraph
        // would leave a blank one ahead of it and shift the indexes.
        if (p == 0) c.setBlockFormat(bf);
        else c.insertBlock(bf);
        for (const RunSpec &r : kRuns) {
            if (r.para != p) continue;
            QTextCharFormat f;
            f.setFontFamilies({r.font});
            f.setFontPointSize(r.size);
            f.setFontWeight(r.bold ? QFont::Bold : QFont::Normal);
            f.setFontItalic(r.italic);
            f.setFontUnderline(r.underline);
            // An invalid colour sets no property at all, which is how the document says
            // "automatic".
            if (r.color.isValid()) f.setForeground(r.color);
            if (r.background.isValid()) f.setBackground(r.background);
            if (r.stretch != 100) f.setFontStretch(r.stretch);
            if (r.spacing) {
                f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                f.setFontLetterSpacing(r.spacing);
            }
            if (r.caps != QFont::MixedCase) f.setFontCapitalization(r.caps);
            if (r.hidden) {
                // Marked the way the reader marks it: the marking must not come out as an underline.
                f.setProperty(tovi::rtf::HiddenText, true);
                f.setUnderlineColor(QColor::fromRgba(tovi::rtf::kHiddenMarkColor));
                // A run that is really underlined keeps its solid line and must come back
                // underlined. The other hidden run gets the dotted mark and must come back with no
                // underline.
                if (!r.underline) f.setUnderlineStyle(QTextCharFormat::DotLine);
            }
            c.insertText(r.text, f);
        }
    }
    // A default block format, so that the 150% line height of the last paragraph does not carry
    // over to the one before the table.
    c.insertBlock(QTextBlockFormat());
    QTextTableFormat tf;
    QList<QTextLength> widths;
    for (qreal w : kColumnWidths) widths << QTextLength(QTextLength::FixedLength, w);
    tf.setColumnWidthConstraints(widths);
    QTextTable *table = c.insertTable(1, int(kCells.size()), tf);
    for (int i = 0; i < kCells.size(); ++i) table->cellAt(0, i).firstCursorPosition().insertText(kCells[i]);
    // insertTable() leaves the cursor in the first cell. Moving to the end takes it out of the
    // table, so the picture lands in the paragraph below.
    c.movePosition(QTextCursor::End);

    QImage image(kImageSize, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    // The resource holds the encoded PNG bytes under the same name that the image format refers
    // to.
    m_doc.addResource(QTextDocument::ImageResource, QUrl(u"tovi-image:1.png"_s), png);
    QTextImageFormat img;
    img.setName(u"tovi-image:1.png"_s);
    // Only the width is set. The height has to be worked out from the pixel size of the image,
    // which picture() checks.
    img.setWidth(kImageWidth);
    c.insertImage(img);
    // An empty last paragraph, the case where word processors and a naive reader part ways.
    c.insertBlock();
}

// Writes the RTF to the temporary directory, lets soffice convert it and parses the outcome into
// odt. Returns an empty string on success and a message otherwise. The name is the base of both
// files, so it must differ between tests; the .fodt stays there and two tests open it again.
QString tst_RtfInterop::convert(const QByteArray &rtf, Odt *odt, const QString &name)
{
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    QFile in(m_dir.filePath(name + u".rtf"_s));
    if (!in.open(QIODevice::WriteOnly) || in.write(rtf) != rtf.size()) return u"cannot write "_s + in.fileName();
    // Closed first so that the buffered bytes are on disk before the other process opens the file.
    in.close();

    QProcess lo;
    lo.setProcessChannelMode(QProcess::MergedChannels);
    // A profile directory of its own keeps the run apart from the user's settings and from a
    // LibreOffice that is already open, which could otherwise take over the request.
    lo.start(soffice, {u"--headless"_s, u"--norestore"_s,
                       u"-env:UserInstallation="_s + QUrl::fromLocalFile(m_dir.filePath(u"lo-profile"_s)).toString(),
                       u"--convert-to"_s, u"fodt"_s, u"--outdir"_s, m_dir.path(), in.fileName()});
    if (!lo.waitForStarted()) return u"cannot start soffice: "_s + lo.errorString();
    if (!lo.waitForFinished(120'000)) {
        // The second wait reaps the killed process and collects what it printed, for the message.
        lo.kill();
        lo.waitForFinished(5'000);
        return u"soffice did not finish in 120 s: "_s + QString::fromLocal8Bit(lo.readAll());
    }
    const QString output = QString::fromLocal8Bit(lo.readAll());
    QFile out(m_dir.filePath(name + u".fodt"_s));
    // A clean exit is not enough: the output file must also be there and open.
    if (lo.exitStatus() != QProcess::NormalExit || lo.exitCode() != 0 || !out.open(QIODevice::ReadOnly))
        return u"soffice failed (exit %1): %2"_s.arg(lo.exitCode()).arg(output);
    QXmlStreamReader xml(&out);
    odt->parse(xml);
    return odt->error;
}

// A failed check here makes Qt Test leave out the test functions, so they do not run on a document
// that was never converted.
void tst_RtfInterop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_haveLo = !QStandardPaths::findExecutable(u"soffice"_s).isEmpty();
    if (!m_haveLo) return; // the LibreOffice tests skip; pandoc's still runs
    buildDocument();
    const QString error = convert(tovi::rtf::write(&m_doc), &m_odt, u"doc"_s);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_RtfInterop::structure()
{
    if (!m_haveLo) QSKIP("LibreOffice (soffice) is not installed");
    // Same paragraphs, none added or lost, with the same text, and the table where it was.
    QStringList expected;
    // The root frame's iterator yields blocks and child frames at the top level and does not
    // descend into the table, which matches how Odt::body is filled.
    for (auto it = m_doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (it.currentFrame()) expected.append(u"table"_s);
        else expected.append(u"p:"_s + it.currentBlock().text().replace(QChar::ObjectReplacementCharacter, u"[image]"_s));
    }
    QCOMPARE(m_odt.body, expected);
}

void tst_RtfInterop::paragraphs_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kParas)); ++i) QTest::newRow(kParas[i].name) << i;
}

void tst_RtfInterop::paragraphs()
{
    if (!m_haveLo) QSKIP("LibreOffice (soffice) is not installed");
    QFETCH(int, index);
    QVERIFY(index < m_odt.paragraphs.size());
    const ParaSpec &want = kParas[index];
    // An unknown style name gives an empty map, so the defaults below apply.
    const auto props = m_odt.styles.value(m_odt.paragraphs[index].style);
    // LibreOffice names the sides "start" and "end", which are left and right in this
    // left-to-right text.
    const QString align = want.align == Qt::AlignHCenter ? u"center"_s
                          : want.align == Qt::AlignRight ? u"end"_s
                          : want.align == Qt::AlignJustify ? u"justify"_s
                                                            : u"start"_s;
    QCOMPARE(props.value(u"fo:text-align"_s, u"start"_s), align);
    // Pixels times 15 are twips. The hanging indent of -15 pixels is -225 twips, written as about
    // -0.156 inches.
    QCOMPARE(toTwips(props.value(u"fo:margin-left"_s)), qRound(want.left * 15));
    QCOMPARE(toTwips(props.value(u"fo:text-indent"_s)), qRound(want.indent * 15));
    QCOMPARE(toTwips(props.value(u"fo:margin-right"_s)), qRound(want.right * 15));
    // Exact and minimum heights are lengths, so 20 pixels are expected as 300 twips, while a
    // proportional height of 150 is the string "150%". Single spacing may be left out or be 100%,
    // with no minimum set.
    switch (want.lineType) {
    case QTextBlockFormat::FixedHeight:
        QCOMPARE(toTwips(props.value(u"fo:line-height"_s)), qRound(want.lineHeight * 15));
        break;
    case QTextBlockFormat::MinimumHeight:
        QCOMPARE(toTwips(props.value(u"style:line-height-at-least"_s)), qRound(want.lineHeight * 15));
        break;
    case QTextBlockFormat::ProportionalHeight:
        QCOMPARE(props.value(u"fo:line-height"_s), QString::number(want.lineHeight) + u"%"_s);
        break;
    default:
        QCOMPARE(props.value(u"fo:line-height"_s, u"100%"_s), u"100%"_s);
        QVERIFY(!props.contains(u"style:line-height-at-least"_s));
        break;
    }
}

void tst_RtfInterop::runs_data()
{
    QTest::addColumn<int>("index");
    // The text only labels the row, with tab and line separator turned into blanks. The index is
    // what selects the run.
    for (int i = 0; i < int(std::size(kRuns)); ++i)
        QTest::newRow(qPrintable(kRuns[i].text.left(8).replace(u'\t', u' ').replace(QChar(0x2028), u' '))) << i;
}

void tst_RtfInterop::runs()
{
    if (!m_haveLo) QSKIP("LibreOffice (soffice) is not installed");
    QFETCH(int, index);
    const RunSpec &r = kRuns[index];
    QVERIFY(r.para < m_odt.paragraphs.size());
    const LoParagraph &p = m_odt.paragraphs[r.para];
    const Span *span = nullptr;
    QStringList seen;
    for (const Span &s : p.spans) {
        // The text must match a whole span. If formatting began or ended in the wrong place, the
        // text would be cut up or joined to its neighbour, and the message below lists the spans
        // that were found.
        if (s.text == r.text) span = &s;
        if (!s.text.isEmpty()) seen.append(s.text);
    }
    QVERIFY2(span, qPrintable(u"no span of its own; the paragraph has: "_s + seen.join(u" | "_s)));
    // Holds what the span's own style sets; parent styles are not followed. The defaults passed to
    // value() stand for properties that LibreOffice leaves out.
    const auto props = m_odt.styles.value(span->style);

    // Japanese text is drawn with the Asian set of properties, Latin text with the Western
    // one; the writer must set both.
    const QString weight = r.bold ? u"bold"_s : u"normal"_s;
    QCOMPARE(props.value(u"fo:font-weight"_s, u"normal"_s), weight);
    QCOMPARE(props.value(u"style:font-weight-asian"_s, u"normal"_s), weight);
    const QString posture = r.italic ? u"italic"_s : u"normal"_s;
    QCOMPARE(props.value(u"fo:font-style"_s, u"normal"_s), posture);
    QCOMPARE(props.value(u"style:font-style-asian"_s, u"normal"_s), posture);
    QCOMPARE(props.value(u"style:text-underline-style"_s, u"none"_s), r.underline ? u"solid"_s : u"none"_s);
    QCOMPARE(normalColor(props), r.color.isValid() ? r.color.name() : u"auto"_s);
    QCOMPARE(props.value(u"fo:background-color"_s, u"transparent"_s),
             r.background.isValid() ? r.background.name() : u"transparent"_s);
    // A style refers to a font face by name, and that face gives the actual family, hence the two
    // lookups.
    QCOMPARE(m_odt.fontFamilies.value(props.value(u"style:font-name"_s)), r.font);
    QCOMPARE(m_odt.fontFamilies.value(props.value(u"style:font-name-asian"_s)), r.font);
    const QString size = QString::number(r.size) + u"pt"_s;
    QCOMPARE(props.value(u"fo:font-size"_s), size);
    QCOMPARE(props.value(u"style:font-size-asian"_s), size);
    QCOMPARE(props.value(u"style:text-scale"_s, u"100%"_s), QString::number(r.stretch) + u"%"_s);
    const QString spacing = props.value(u"fo:letter-spacing"_s, u"normal"_s);
    // "normal" is a word and not a length, so toTwips() would not turn it into 0. A spacing of 3
    // pixels is expected as 45 twips.
    QCOMPARE(spacing == "normal"_L1 ? 0 : toTwips(spacing), qRound(r.spacing * 15));
    QCOMPARE(props.value(u"fo:text-transform"_s, u"none"_s), r.caps == QFont::AllUppercase ? u"uppercase"_s : u"none"_s);
    QCOMPARE(props.value(u"fo:font-variant"_s, u"normal"_s), r.caps == QFont::SmallCaps ? u"small-caps"_s : u"normal"_s);
    QCOMPARE(props.value(u"text:display"_s, u"true"_s), r.hidden ? u"none"_s : u"true"_s);
}

void tst_RtfInterop::table()
{
    if (!m_haveLo) QSKIP("LibreOffice (soffice) is not installed");
    QCOMPARE(m_odt.cells, kCells);
    // In pixels, the document's own unit: LibreOffice rounds lengths to its own units.
    QList<int> widths, expected;
    // A width of 1505 twips is 100.33 pixels and still counts as 100, so small deviations do not
    // fail the test.
    for (const QString &column : m_odt.columns)
        widths << qRound(toTwips(m_odt.styles.value(column).value(u"style:column-width"_s)) / 15.0);
    for (qreal w : kColumnWidths) expected << qRound(w);
    QCOMPARE(widths, expected);
}

void tst_RtfInterop::picture()
{
    if (!m_haveLo) QSKIP("LibreOffice (soffice) is not installed");
    // Must hold before first() is used below, since that needs a list that is not empty.
    QCOMPARE(m_odt.frames.size(), 1);
    QCOMPARE(m_odt.images.first().size(), kImageSize);
    // PNG is lossless, so the colour must match exactly.
    QCOMPARE(m_odt.images.first().pixel(0, 0), QColor(Qt::darkGreen).rgb());
    const QXmlStreamAttributes &frame = m_odt.frames.first();
    // 45 pixels are 675 twips, and the height is 45 * 20 / 30 * 15 = 450 twips.
    QCOMPARE(toTwips(frame.value("svg:width"_L1).toString()), qRound(kImageWidth * 15));
    QCOMPARE(toTwips(frame.value("svg:height"_L1).toString()),
             qRound(kImageWidth * kImageSize.height() / kImageSize.width() * 15));
}

void tst_RtfInterop::nestedAndMergedTables()
{
    // A block of merged cells and a table in a cell come back as such, the page break before
    // the paragraph after the table too.
    if (!m_haveLo) QSKIP("LibreOffice (soffice) is not installed");
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(u"前"_s);
    QTextTable *t = c.insertTable(2, 3);
    // Merges rows 0 and 1 of columns 0 and 1, leaving column 2 with two separate cells.
    t->mergeCells(0, 0, 2, 2);
    t->cellAt(0, 0).firstCursorPosition().insertText(u"塊"_s);
    QTextCursor in = t->cellAt(0, 2).firstCursorPosition();
    in.insertText(u"外"_s);
    // Goes into the same cell behind its text, so the cell holds a paragraph, a table and the
    // paragraph that Qt keeps after a table.
    QTextTable *nested = in.insertTable(1, 2);
    nested->cellAt(0, 0).firstCursorPosition().insertText(u"内"_s);
    nested->cellAt(0, 1).firstCursorPosition().insertText(u"奥"_s);
    t->cellAt(1, 2).firstCursorPosition().insertText(u"下"_s);
    c.movePosition(QTextCursor::End);
    QTextBlockFormat bf;
    bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    c.setBlockFormat(bf);
    c.insertText(u"次"_s);

    Odt odt;
    const QString error = convert(tovi::rtf::write(&doc), &odt, u"tables"_s);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(odt.body.join(u" ¦ "_s), u"p:前 ¦ table ¦ p:次"_s);
    // Index 1 is the paragraph after the table, because paragraphs in cells are not in this list.
    QCOMPARE(odt.styles.value(odt.paragraphs.value(1).style).value(u"fo:break-before"_s), u"page"_s);
    // Odt does not keep rows or nesting, so the converted file is read a second time for the
    // table's shape.
    QFile fodt(m_dir.filePath(u"tables.fodt"_s));
    QVERIFY(fodt.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&fodt);
    QString shape;
    while (!xml.atEnd() && shape.isEmpty())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.qualifiedName() == "table:table"_L1)
            shape = tableShape(xml);
    // LibreOffice joins the cells merged across into one column.
    QCOMPARE(shape, u"{(2x1:塊|外/{(内|奥)}/)(-|下)}"_s);
}

// Each text must be found as a span of its own in the fixture after the round trip. Sizes are
// compared as strings, unit included.
void tst_RtfInterop::libreOfficeJapaneseRuns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asian"); // the run is Japanese: LibreOffice draws it with the Asian set
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::newRow("Japanese run, bold 14 pt Gothic") << u"日本語"_s << true << kGothic << u"14pt"_s << true << false;
    QTest::newRow("Latin run, bold 12 pt Arial") << u"text"_s << false << u"Arial"_s << u"12pt"_s << true << false;
    QTest::newRow("Japanese run, italic 16 pt Mincho") << u"明朝"_s << true << u"ＭＳ 明朝"_s << u"16pt"_s << false << true;
    QTest::newRow("Latin run, 10 pt Arial") << u"plain"_s << false << u"Arial"_s << u"10pt"_s << false << false;
    QTest::newRow("Japanese part of a mixed run") << u"かな"_s << true << kGothic << u"14pt"_s << true << false;
}

void tst_RtfInterop::libreOfficeJapaneseRuns()
{
    // A document LibreOffice wrote, read and written by us, read by LibreOffice again: the
    // attributes of its Japanese runs come back in the Asian set, those of its Latin runs in
    // the Western one.
    if (!m_haveLo) QSKIP("LibreOffice (soffice) is not installed");
    QFETCH(QString, text);
    QFETCH(bool, asian);
    QFETCH(QString, font);
    QFETCH(QString, size);
    QFETCH(bool, bold);
    QFETCH(bool, italic);

    // The first row that runs does the conversion and the later ones share its result, so soffice
    // is started once for all rows.
    if (!m_fixtureOdt) {
        QFile fixture(QStringLiteral(TOVI_TEST_DATA "/libreoffice-ja.rtf"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QTextDocument doc;
        tovi::rtf::read(fixture.readAll(), &doc);
        m_fixtureOdt.emplace();
        const QString error = convert(tovi::rtf::write(&doc), &*m_fixtureOdt, u"libreoffice-ja"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    const Odt &odt = *m_fixtureOdt;

    const Span *span = nullptr;
    QStringList seen;
    for (const LoParagraph &p : std::as_const(odt.paragraphs)) {
        for (const Span &s : p.spans) {
            if (s.text == text) span = &s;
            if (!s.text.isEmpty()) seen.append(s.text);
        }
    }
    QVERIFY2(span, qPrintable(u"no span of its own; the spans are: "_s + seen.join(u" | "_s)));
    const auto props = odt.styles.value(span->style);
    // The Asian names take a suffix and, apart from the font name, another prefix:
    // "style:font-size-asian" against "fo:font-size".
    const QString set = asian ? u"-asian"_s : QString();
    QCOMPARE(odt.fontFamilies.value(props.value(u"style:font-name"_s + set)), font);
    QCOMPARE(props.value((asian ? u"style:font-size"_s : u"fo:font-size"_s) + set), size);
    QCOMPARE(props.value((asian ? u"style:font-weight"_s : u"fo:font-weight"_s) + set, u"normal"_s),
             bold ? u"bold"_s : u"normal"_s);
    QCOMPARE(props.value((asian ? u"style:font-style"_s : u"fo:font-style"_s) + set, u"normal"_s),
             italic ? u"italic"_s : u"normal"_s);
}

void tst_RtfInterop::hyperlinks()
{
    // Hyperlinks made in the program and read from a file go out as HYPERLINK fields that
    // LibreOffice takes as links; what LibreOffice writes of them comes back as our anchors.
    if (!m_haveLo) QSKIP("LibreOffice (soffice) is not installed");
    QTextDocument doc;
    // The link's text is given as bytes in code page 932, which \ansicpg932 selects. The PAGE
    // field is no link: its result "1" must remain as plain text.
    tovi::rtf::read("{\\rtf1\\ansi\\ansicpg932 read {\\field{\\*\\fldinst HYPERLINK \"https://example.com/a?b=1&c=2\"}"
                    "{\\fldrslt \\'83\\'8a\\'83\\'93\\'83\\'4e}} p.{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}}",
                    &doc);
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    // An explicit plain format, so that these words do not take over the format at the end of the
    // text just read.
    c.insertText(u" and "_s, QTextCharFormat());
    QTextCharFormat link;
    link.setAnchor(true);
    // An address with characters outside ASCII has to come back unchanged, not percent-encoded.
    link.setAnchorHref(u"http://example.org/文書"_s);
    c.insertText(u"made"_s, link);

    Odt odt;
    const QString error = convert(tovi::rtf::write(&doc), &odt, u"links"_s);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(odt.body, QStringList{u"p:read リンク p.1 and made"_s});
    using Link = std::pair<QString, QString>;
    QCOMPARE(odt.links, (QList<Link>{{u"https://example.com/a?b=1&c=2"_s, u"リンク"_s},
                                      {u"http://example.org/文書"_s, u"made"_s}}));

    // And back: LibreOffice's own RTF of it.
    QProcess lo;
    lo.setProcessChannelMode(QProcess::MergedChannels);
    // Works from the links.fodt that convert() left behind. The separate output directory keeps
    // the result from replacing links.rtf, which is our own output.
    lo.start(QStandardPaths::findExecutable(u"soffice"_s),
             {u"--headless"_s, u"--norestore"_s,
              u"-env:UserInstallation="_s + QUrl::fromLocalFile(m_dir.filePath(u"lo-profile"_s)).toString(),
              u"--convert-to"_s, u"rtf"_s, u"--outdir"_s, m_dir.filePath(u"back"_s), m_dir.filePath(u"links.fodt"_s)});
    QVERIFY2(lo.waitForFinished(120'000), "soffice did not finish in 120 s");
    QFile back(m_dir.filePath(u"back/links.rtf"_s));
    QVERIFY2(back.open(QIODevice::ReadOnly), qPrintable(QString::fromLocal8Bit(lo.readAll())));
    QTextDocument again;
    tovi::rtf::read(back.readAll(), &again);
    QCOMPARE(again.toPlainText(), u"read リンク p.1 and made"_s);
    QStringList anchors;
    // Anchors are gathered per fragment, so a link whose text was split over two formats would
    // show up as two entries and fail the comparison.
    for (QTextBlock b = again.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                anchors << it.fragment().text() + u" → "_s + it.fragment().charFormat().anchorHref();
    QCOMPARE(anchors, (QStringList{u"リンク → https://example.com/a?b=1&c=2"_s, u"made → http://example.org/文書"_s}));
}

void tst_RtfInterop::pageBreaksAndFormFeeds()
{
    // A page break stands before its paragraph, also after an empty one, and a form feed is a
    // page break there too: LibreOffice sees every paragraph and every break.
    if (!m_haveLo) QSKIP("LibreOffice (soffice) is not installed");
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(u"一"_s);
    c.insertBlock();
    QTextBlockFormat breaks;
    breaks.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // Follows directly on another insertBlock(), which leaves an empty paragraph between the first
    // text and the one with the break.
    c.insertBlock(breaks);
    c.insertText(u"二"_s);
    // A default format is passed because a plain insertBlock() would copy the page break to this
    // paragraph.
    c.insertBlock(QTextBlockFormat());
    c.insertText(u"三\f四"_s);

    Odt odt;
    const QString error = convert(tovi::rtf::write(&doc), &odt, u"breaks"_s);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The form feed splits its paragraph in two, so the document's four blocks come back as five
    // paragraphs.
    QCOMPARE(odt.body, (QStringList{u"p:一"_s, u"p:"_s, u"p:二"_s, u"p:三"_s, u"p:四"_s}));
    QStringList breakBefore;
    for (const LoParagraph &p : std::as_const(odt.paragraphs))
        breakBefore << odt.styles.value(p.style).value(u"fo:break-before"_s);
    // The breaks belong to the third paragraph, set by its format, and to the fifth, which starts
    // after the form feed.
    QCOMPARE(breakBefore, (QStringList{QString(), QString(), u"page"_s, QString(), u"page"_s}));
}

void tst_RtfInterop::pandocPlainText()
{
    // pandoc sets \uc back to 1 at every \pard; the text of every paragraph must still be ours.
    const QString pandoc = QStandardPaths::findExecutable(u"pandoc"_s);
    // Unlike soffice, a missing pandoc fails the test and does not skip it.
    QVERIFY2(!pandoc.isEmpty(), "pandoc is not installed (scripts/install-deps.sh installs it)");
    const QStringList paras = {u"一段落目は日本語です。"_s, u"二段落目もかな漢字、ｶﾀｶﾅと①。"_s,
                               u"Latin text, then 三段落目"_s, u"最後の段落"_s};
    QTextDocument doc;
    QTextCursor c(&doc);
    for (qsizetype i = 0; i < paras.size(); ++i) {
        if (i) c.insertBlock();
        c.insertText(paras[i]);
    }
    QFile in(m_dir.filePath(u"pandoc.rtf"_s));
    QVERIFY(in.open(QIODevice::WriteOnly));
    in.write(tovi::rtf::write(&doc));
    in.close();

    QProcess p;
    // Without --wrap=none pandoc would break long lines itself. Standard error stays a separate
    // channel, so warnings do not get into the compared text.
    p.start(pandoc, {u"-f"_s, u"rtf"_s, u"-t"_s, u"plain"_s, u"--wrap=none"_s, in.fileName()});
    QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
    if (!p.waitForFinished(60'000)) {
        p.kill();
        p.waitForFinished(5'000);
        QFAIL("pandoc did not finish in 60 s");
    }
    QCOMPARE(p.exitCode(), 0);
    // The plain writer puts a blank line between paragraphs and a single line end after the last,
    // so an added or lost paragraph shows up as well.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
             u"一段落目は日本語です。\n\n二段落目もかな漢字、ｶﾀｶﾅと①。\n\nLatin text, then 三段落目\n\n最後の段落\n"_s);
}

QTEST_MAIN(tst_RtfInterop)
#include "tst_rtfinterop.moc"
