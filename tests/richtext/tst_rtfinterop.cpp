// Our RTF as LibreOffice reads it: the document is converted to flat ODT by a headless
// LibreOffice and every paragraph, run, table cell and picture is compared with what we wrote.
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

using namespace Qt::StringLiterals;

namespace {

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
};

const QString kGothic = u"ＭＳ ゴシック"_s;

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
};

struct ParaSpec {
    const char *name;
    Qt::Alignment align;
    qreal left, indent, right; // pixels
};

const ParaSpec kParas[] = {
    {"left, no indents", Qt::AlignLeft, 0, 0, 0},
    {"centred, hanging first line", Qt::AlignHCenter, 30, -15, 20},
    {"right, first-line indent", Qt::AlignRight, 0, 20, 0},
    {"justified, both sides indented", Qt::AlignJustify, 40, 0, 40},
};

const QStringList kCells = {u"表のセル"_s, u"二つ目"_s};
const QSize kImageSize(30, 20);
const qreal kImageWidth = 45; // pixels: the height follows the aspect

// LibreOffice writes lengths in inches with four decimals.
int toTwips(const QString &length)
{
    static const std::pair<QLatin1StringView, qreal> units[] = {
        {"in"_L1, 1440}, {"cm"_L1, 1440 / 2.54}, {"mm"_L1, 144 / 2.54}, {"pt"_L1, 20}};
    if (length.isEmpty()) return 0;
    for (const auto &[unit, twips] : units)
        if (length.endsWith(unit)) return qRound(length.chopped(unit.size()).toDouble() * twips);
    return INT_MIN;
}

struct Span {
    QString style;
    QString text;
};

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
    QStringList cells;
    QList<QXmlStreamAttributes> frames;
    QList<QImage> images;
    QString error;

    void parse(QXmlStreamReader &xml);

private:
    void readParagraph(QXmlStreamReader &xml, LoParagraph &p, const QString &style);
};

void Odt::readParagraph(QXmlStreamReader &xml, LoParagraph &p, const QString &style)
{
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
                p.spans.append({style, {}});
            } else if (name == "text:s"_L1) {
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
                p.spans.last().text += u"[image]"_s;
                QByteArray data;
                while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::EndElement &&
                                         xml.qualifiedName() == "draw:frame"_L1)) {
                    if (xml.isStartElement() && xml.qualifiedName() == "office:binary-data"_L1)
                        data = QByteArray::fromBase64(xml.readElementText().toLatin1());
                }
                images.append(QImage::fromData(data));
            }
        }
    }
}

void Odt::parse(QXmlStreamReader &xml)
{
    QString style;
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
            if (family.startsWith(u'\'') && family.endsWith(u'\'')) family = family.mid(1, family.size() - 2);
            fontFamilies.insert(attrs.value("style:name"_L1).toString(), family);
        } else if (name == "style:style"_L1) {
            props = &styles[attrs.value("style:name"_L1).toString()];
        } else if (props && (name == "style:text-properties"_L1 || name == "style:paragraph-properties"_L1)) {
            for (const QXmlStreamAttribute &a : attrs) props->insert(a.qualifiedName().toString(), a.value().toString());
        } else if (name == "table:table"_L1) {
            if (tableDepth++ == 0) body.append(u"table"_s);
        } else if (name == "table:table-cell"_L1) {
            cells.append(QString());
        } else if (name == "text:p"_L1 || name == "text:h"_L1) {
            LoParagraph p;
            p.style = attrs.value("text:style-name"_L1).toString();
            readParagraph(xml, p, QString());
            if (tableDepth > 0) {
                if (!cells.isEmpty()) cells.last() += p.text();
            } else {
                body.append(u"p:"_s + p.text());
                paragraphs.append(p);
            }
        }
    }
    if (xml.hasError()) error = xml.errorString();
}

QString normalColor(const QHash<QString, QString> &props)
{
    if (props.value(u"style:use-window-font-color"_s) == "true"_L1) return u"auto"_s;
    return props.value(u"fo:color"_s, u"auto"_s);
}

} // namespace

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

private:
    void buildDocument();
    QString convert(const QByteArray &rtf);

    QTemporaryDir m_dir;
    QTextDocument m_doc;
    Odt m_odt;
};

void tst_RtfInterop::buildDocument()
{
    QTextCursor c(&m_doc);
    for (int p = 0; p < int(std::size(kParas)); ++p) {
        QTextBlockFormat bf;
        bf.setAlignment(kParas[p].align);
        bf.setLeftMargin(kParas[p].left);
        bf.setTextIndent(kParas[p].indent);
        bf.setRightMargin(kParas[p].right);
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
            if (r.color.isValid()) f.setForeground(r.color);
            if (r.background.isValid()) f.setBackground(r.background);
            c.insertText(r.text, f);
        }
    }
    c.insertBlock(QTextBlockFormat());
    QTextTable *table = c.insertTable(1, int(kCells.size()));
    for (int i = 0; i < kCells.size(); ++i) table->cellAt(0, i).firstCursorPosition().insertText(kCells[i]);
    c.movePosition(QTextCursor::End);

    QImage image(kImageSize, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    m_doc.addResource(QTextDocument::ImageResource, QUrl(u"tovi-image:1.png"_s), png);
    QTextImageFormat img;
    img.setName(u"tovi-image:1.png"_s);
    img.setWidth(kImageWidth);
    c.insertImage(img);
    // An empty last paragraph, the case where word processors and a naive reader part ways.
    c.insertBlock();
}

QString tst_RtfInterop::convert(const QByteArray &rtf)
{
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    QFile in(m_dir.filePath(u"doc.rtf"_s));
    if (!in.open(QIODevice::WriteOnly) || in.write(rtf) != rtf.size()) return u"cannot write "_s + in.fileName();
    in.close();

    QProcess lo;
    lo.setProcessChannelMode(QProcess::MergedChannels);
    lo.start(soffice, {u"--headless"_s, u"--norestore"_s,
                       u"-env:UserInstallation="_s + QUrl::fromLocalFile(m_dir.filePath(u"lo-profile"_s)).toString(),
                       u"--convert-to"_s, u"fodt"_s, u"--outdir"_s, m_dir.path(), in.fileName()});
    if (!lo.waitForStarted()) return u"cannot start soffice: "_s + lo.errorString();
    if (!lo.waitForFinished(120'000)) {
        lo.kill();
        lo.waitForFinished(5'000);
        return u"soffice did not finish in 120 s: "_s + QString::fromLocal8Bit(lo.readAll());
    }
    const QString output = QString::fromLocal8Bit(lo.readAll());
    QFile out(m_dir.filePath(u"doc.fodt"_s));
    if (lo.exitStatus() != QProcess::NormalExit || lo.exitCode() != 0 || !out.open(QIODevice::ReadOnly))
        return u"soffice failed (exit %1): %2"_s.arg(lo.exitCode()).arg(output);
    QXmlStreamReader xml(&out);
    m_odt.parse(xml);
    return m_odt.error;
}

void tst_RtfInterop::initTestCase()
{
    if (QStandardPaths::findExecutable(u"soffice"_s).isEmpty()) QSKIP("LibreOffice (soffice) is not installed");
    QVERIFY(m_dir.isValid());
    buildDocument();
    const QString error = convert(tovi::rtf::write(&m_doc));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_RtfInterop::structure()
{
    // Same paragraphs, none added or lost, with the same text, and the table where it was.
    QStringList expected;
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
    QFETCH(int, index);
    QVERIFY(index < m_odt.paragraphs.size());
    const ParaSpec &want = kParas[index];
    const auto props = m_odt.styles.value(m_odt.paragraphs[index].style);
    const QString align = want.align == Qt::AlignHCenter ? u"center"_s
                          : want.align == Qt::AlignRight ? u"end"_s
                          : want.align == Qt::AlignJustify ? u"justify"_s
                                                            : u"start"_s;
    QCOMPARE(props.value(u"fo:text-align"_s, u"start"_s), align);
    QCOMPARE(toTwips(props.value(u"fo:margin-left"_s)), qRound(want.left * 15));
    QCOMPARE(toTwips(props.value(u"fo:text-indent"_s)), qRound(want.indent * 15));
    QCOMPARE(toTwips(props.value(u"fo:margin-right"_s)), qRound(want.right * 15));
}

void tst_RtfInterop::runs_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kRuns)); ++i)
        QTest::newRow(qPrintable(kRuns[i].text.left(8).replace(u'\t', u' ').replace(QChar(0x2028), u' '))) << i;
}

void tst_RtfInterop::runs()
{
    QFETCH(int, index);
    const RunSpec &r = kRuns[index];
    QVERIFY(r.para < m_odt.paragraphs.size());
    const LoParagraph &p = m_odt.paragraphs[r.para];
    const Span *span = nullptr;
    QStringList seen;
    for (const Span &s : p.spans) {
        if (s.text == r.text) span = &s;
        if (!s.text.isEmpty()) seen.append(s.text);
    }
    QVERIFY2(span, qPrintable(u"no span of its own; the paragraph has: "_s + seen.join(u" | "_s)));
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
    QCOMPARE(m_odt.fontFamilies.value(props.value(u"style:font-name"_s)), r.font);
    QCOMPARE(m_odt.fontFamilies.value(props.value(u"style:font-name-asian"_s)), r.font);
    const QString size = QString::number(r.size) + u"pt"_s;
    QCOMPARE(props.value(u"fo:font-size"_s), size);
    QCOMPARE(props.value(u"style:font-size-asian"_s), size);
}

void tst_RtfInterop::table()
{
    QCOMPARE(m_odt.cells, kCells);
}

void tst_RtfInterop::picture()
{
    QCOMPARE(m_odt.frames.size(), 1);
    QCOMPARE(m_odt.images.first().size(), kImageSize);
    QCOMPARE(m_odt.images.first().pixel(0, 0), QColor(Qt::darkGreen).rgb());
    const QXmlStreamAttributes &frame = m_odt.frames.first();
    QCOMPARE(toTwips(frame.value("svg:width"_L1).toString()), qRound(kImageWidth * 15));
    QCOMPARE(toTwips(frame.value("svg:height"_L1).toString()),
             qRound(kImageWidth * kImageSize.height() / kImageSize.width() * 15));
}

QTEST_MAIN(tst_RtfInterop)
#include "tst_rtfinterop.moc"
