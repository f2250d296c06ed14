// The formatting controls in the shown window: the toggles, alignment and indent buttons, the
// font fields with their arrows, the colour boxes and the ruler, driven as a user drives
// them, against the editor's formatting; and the result as LibreOffice reads it.
#include "app/mainform.h"
#include "base/fonts.h"
#include "base/settings.h"
#include "editing/colorbox.h"
#include "editing/ruler.h"
#include "editing/updown.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QtEndian>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QXmlStreamReader>
#include <optional>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

// A shown window whose ruler is 598 pixels wide.
struct Window {
    // Declared before form, which holds a reference to it and is destroyed first.
    ScriptedDialogs dialogs;
    TMainForm form{dialogs};
    // The ruler is as wide as the form, so this width also fixes the right handle's place: 598 −
    // 14 = 584.
    Window(int rulerWidth = 598)
    {
        form.setGeometry(100, 100, rulerWidth, 500);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) qWarning("window not exposed");
        settle();
    }
    // Finds a child by object name and type. A name that fits nothing is reported before the
    // caller uses the null pointer.
    template <class T = QWidget> T *child(const QString &name) const
    {
        T *w = form.findChild<T *>(name);
        if (!w) qWarning("no %s", qPrintable(name));
        return w;
    }
    Editor *editor() const { return form.editor(); }
    Ruler *ruler() const { return child<Ruler>(u"ruler"_s); }
    ColorBox *textColor() const { return child<ColorBox>(u"ColorLookupComboBox1"_s); }
    ColorBox *backgroundColor() const { return child<ColorBox>(u"ColorLookupComboBox2"_s); }
    QComboBox *fontName() const { return child<QComboBox>(u"FontName"_s); }
    QLineEdit *fontSize() const { return child<QLineEdit>(u"FontSize"_s); }
    UpDown *upDown() const { return child<UpDown>(u"UpDown1"_s); }
    QAbstractButton *button(const QString &name) const { return child<QAbstractButton>(name); }
    // The two arrows of the up-down control are told apart by their accessible names; null when
    // none fits.
    QToolButton *arrow(const char16_t *accessibleName) const
    {
        for (QToolButton *b : upDown()->findChildren<QToolButton *>())
            if (b->accessibleName() == QString::fromUtf16(accessibleName)) return b;
        return nullptr;
    }
    void click(const QString &name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
    void settle() const { QCoreApplication::processEvents(); }
    // Text in the default formatting, and the caret moved so that the bars follow it.
    void write(const QString &text) const
    {
        // clearAll drops the formatting left from before, so that the text is written with the
        // defaults. Setting the caret back to the start then counts as a selection change, which
        // the bars and the ruler follow.
        editor()->clearAll();
        editor()->setSelText(text);
        editor()->setSelStart(0);
    }
    // A refresh as the editor's next selection change brings it.
    void moveCaret(int pos = 2) const
    {
        // Goes to the end first. If the caret already stood at pos, setting it there directly
        // would be no change and the refresh could fail to come.
        editor()->setSelStart(editor()->textLength());
        editor()->setSelStart(pos);
    }
};

// Chooses an entry of a box as the user does: the list dropped down, the entry taken with Enter.
void pick(QComboBox *box, int row)
{
    // The list is opened and confirmed instead of setting the index, because the controls have to
    // react to a user's choice, while a test may also set an index without applying it.
    box->showPopup();
    QAbstractItemView *view = box->view();
    view->setCurrentIndex(box->model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Return);
}

// The ruler's three handle positions, in pixels on the ruler.
struct Handles {
    int first, left, right;
};

Handles handlesOf(const Ruler *r)
{
    return {r->IndentFirst(), r->IndentLeft(), r->IndentRight()};
}

// Written as one text in the order first, left, right, so that a failed comparison prints the
// three positions together.
QString show(const Handles &h)
{
    return u"%1, %2, %3"_s.arg(h.first).arg(h.left).arg(h.right);
}

// The paragraph's indents in points, in the same order as the handles. The left indent of the
// following lines is counted from the first line: 20 and −10 put them 10 pt in.
QString indentsOf(const Editor *e)
{
    return u"%1, %2, %3"_s.arg(e->paraFirstIndent()).arg(e->paraLeftIndent()).arg(e->paraRightIndent());
}

// ---- LibreOffice's view of a saved document --------------------------------------------

struct Span {
    QString style;
    QString text;
};

// Flat ODT as far as the checks go: font faces, the properties of the automatic styles, and
// the top-level paragraphs with their spans.
struct Odt {
    // Maps the name of a font face to its family, since the styles refer to faces by name.
    QHash<QString, QString> fontFamilies;
    QHash<QString, QHash<QString, QString>> styles;
    QList<QPair<QString, QList<Span>>> paragraphs; // paragraph style, spans

    void parse(QXmlStreamReader &xml)
    {
        // Points to the properties of the style read last. It stays valid because nothing is added
        // to styles until the next style:style, which sets it anew; property elements before the
        // first style are passed over.
        QHash<QString, QString> *props = nullptr;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            const auto name = xml.qualifiedName();
            const QXmlStreamAttributes a = xml.attributes();
            if (name == "style:font-face"_L1) {
                QString family = a.value("svg:font-family"_L1).toString();
                // A family name with blanks comes in single quotes; the first and last characters
                // are cut off so that it compares with the plain name.
                if (family.startsWith(u'\'')) family = family.mid(1, family.size() - 2);
                fontFamilies.insert(a.value("style:name"_L1).toString(), family);
            } else if (name == "style:style"_L1) {
                props = &styles[a.value("style:name"_L1).toString()];
            } else if (props &&
                       (name == "style:text-properties"_L1 || name == "style:paragraph-properties"_L1)) {
                for (const QXmlStreamAttribute &p : a)
                    props->insert(p.qualifiedName().toString(), p.value().toString());
            } else if (name == "text:p"_L1) {
                paragraphs.append({a.value("text:style-name"_L1).toString(), {}});
                QList<Span> &spans = paragraphs.last().second;
                // A nameless span stands ready for text that comes before the first text:span;
                // without it, last() would fail on an empty list.
                spans.append(Span());
                // Reads on to the end tag of this paragraph, so the outer loop goes on behind it.
                while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::EndElement &&
                                         xml.qualifiedName() == "text:p"_L1)) {
                    if (xml.isStartElement() && xml.qualifiedName() == "text:span"_L1)
                        spans.append({xml.attributes().value("text:style-name"_L1).toString(),
                                      xml.readElementText(QXmlStreamReader::IncludeChildElements)});
                    else if (xml.isStartElement())
                        spans.append(Span());
                    else if (xml.isCharacters())
                        spans.last().text += xml.text();
                }
            }
        }
    }
    // The properties of the span holding exactly text, or nothing.
    std::optional<QHash<QString, QString>> span(const QString &text) const
    {
        for (const auto &p : paragraphs)
            for (const Span &s : p.second)
                if (s.text == text) return styles.value(s.style);
        return std::nullopt;
    }
};

// LibreOffice writes lengths in inches with four decimals.
int twipsOf(const QString &length)
{
    if (length.isEmpty()) return 0;
    if (length.endsWith("in"_L1)) return qRound(length.chopped(2).toDouble() * 1440);
    if (length.endsWith("pt"_L1)) return qRound(length.chopped(2).toDouble() * 20);
    if (length.endsWith("cm"_L1)) return qRound(length.chopped(2).toDouble() * 1440 / 2.54);
    return INT_MIN;
}

// The RTF file as a fresh headless LibreOffice converts it to flat ODT; an error text or "".
QString readWithLibreOffice(const QString &rtfPath, const QString &outDir, Odt *odt)
{
    QProcess lo;
    // Error output is merged in, so that the failure text below carries what the program said on
    // either channel.
    lo.setProcessChannelMode(QProcess::MergedChannels);
    // A profile directory of its own below outDir keeps the run apart from the user's settings and
    // from an instance that may already be open.
    lo.start(QStandardPaths::findExecutable(u"soffice"_s),
             {u"--headless"_s, u"--norestore"_s,
              u"-env:UserInstallation="_s + QUrl::fromLocalFile(outDir + u"/lo-profile"_s).toString(),
              u"--convert-to"_s, u"fodt"_s, u"--outdir"_s, outDir, rtfPath});
    if (!lo.waitForStarted()) return u"cannot start soffice: "_s + lo.errorString();
    if (!lo.waitForFinished(120'000)) {
        // The process is ended and waited for, so that it is gone before QProcess is destroyed and
        // before the temporary directory is removed.
        lo.kill();
        lo.waitForFinished(5'000);
        return u"soffice did not finish in 120 s"_s;
    }
    // The converter names its result after the input: family.rtf becomes family.fodt in outDir.
    QFile out(outDir + u'/' + QFileInfo(rtfPath).completeBaseName() + u".fodt"_s);
    // The exit code alone is not enough; the result file also has to be there to be opened.
    if (lo.exitCode() != 0 || !out.open(QIODevice::ReadOnly))
        return u"soffice failed: "_s + QString::fromLocal8Bit(lo.readAll());
    QXmlStreamReader xml(&out);
    odt->parse(xml);
    // Broken XML ends the parse loop like a regular end, so the reader's error has to be asked for
    // here.
    return xml.hasError() ? xml.errorString() : QString();
}

// ---- one family from two foundries ------------------------------------------------------

// The IPA Gothic file renamed: a name table of its own that calls the family family, and
// vendor as the foundry (the OS/2 table's vendor code, where fontconfig takes it from). Two
// copies with different vendors are one family shipped by two foundries.
QByteArray fontOfFoundry(const QByteArray &font, const QString &family, const QByteArray &vendor)
{
    QByteArray out = font;
    // Font files store their numbers big-endian, whatever the machine uses.
    auto u16 = [&](qsizetype at) { return qFromBigEndian<quint16>(out.constData() + at); };
    auto u32 = [&](qsizetype at) { return qFromBigEndian<quint32>(out.constData() + at); };
    auto put32 = [&](qsizetype at, quint32 v) { qToBigEndian(v, out.data() + at); };
    const int tables = u16(4);
    qsizetype nameRecord = -1;
    for (int i = 0; i < tables; ++i) {
        // The table directory begins at byte 12 with 16 bytes for each table: tag, checksum,
        // offset and length. The offset is therefore read at record + 8 and the length written at
        // record + 12.
        const qsizetype record = 12 + 16 * i;
        const QByteArray tag = out.mid(record, 4);
        // The vendor code takes exactly four bytes at offset 58 of the OS/2 table. Padding or
        // cutting to four keeps the file's length, so that no later table moves.
        if (tag == "OS/2") out.replace(u32(record + 8) + 58, 4, vendor.leftJustified(4, ' ', true));
        if (tag == "name") nameRecord = record;
    }
    if (nameRecord < 0) return {};
    // Family, subfamily, full name and PostScript name in Windows Unicode English.
    const QList<QPair<int, QString>> names{
        {1, family}, {2, u"Regular"_s}, {4, family}, {6, QString(family).remove(u' ')}};
    // A header of 6 bytes and 12 for each of the four names make 54, which is also where the
    // strings begin and what the header's third number says.
    QByteArray strings, table(6 + 12 * names.size(), '\0');
    qToBigEndian<quint16>(0, table.data());
    qToBigEndian<quint16>(quint16(names.size()), table.data() + 2);
    qToBigEndian<quint16>(quint16(table.size()), table.data() + 4);
    for (qsizetype i = 0; i < names.size(); ++i) {
        QByteArray text;
        for (const QChar c : names[i].second) {
            // The strings are UTF-16 with the high byte first.
            text.append(char(c.unicode() >> 8));
            text.append(char(c.unicode() & 0xFF));
        }
        // The last two fields are the length in bytes and the offset within the strings, so they
        // have to be taken before this name is appended. For "Tovi Probe Gothic" the family has
        // length 34 at offset 0, "Regular" 14 at 34, the full name 34 at 48 and the PostScript
        // name 30 at 82.
        const quint16 fields[] = {3, 1, 0x409, quint16(names[i].first), quint16(text.size()),
                                  quint16(strings.size())};
        for (int f = 0; f < 6; ++f)
            qToBigEndian(fields[f], table.data() + 6 + 12 * i + 2 * f);
        strings += text;
    }
    table += strings;
    // The new table goes at the end, four-byte aligned; the old one stays, unreferenced.
    while (out.size() % 4)
        out.append('\0');
    // The offset is written after the padding, so that it names the aligned start of the new
    // table, and before the append, while the size still equals that start.
    put32(nameRecord + 8, quint32(out.size()));
    put32(nameRecord + 12, quint32(table.size()));
    out += table;
    while (out.size() % 4)
        out.append('\0');
    return out;
}

// A name that no installed font should have, so the typeface list can be searched for it.
const QString kTwoFoundryFamily = u"Tovi Probe Gothic"_s;

} // namespace

// Each test drives a control and then reads the editor, or changes the editor and reads the
// control. Text positions count 1 for a half-width character and 2 for a full-width character or a
// line break. Handles are in pixels and indents in points, at 4 pixels to 3 points.
class tst_Formatting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        installJapaneseFontSubstitutes();
        QApplication::setApplicationDisplayName(u"tovi"_s);
        // Before any window fills its typeface list.
        QFile ipa(u"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"_s);
        QVERIFY2(ipa.open(QIODevice::ReadOnly), "IPA Gothic (fonts-ipafont-gothic) is missing");
        const QByteArray font = ipa.readAll();
        // Two registrations that differ in the vendor code alone.
        for (const char *vendor : {"TOVA", "TOVB"})
            QVERIFY(QFontDatabase::addApplicationFontFromData(fontOfFoundry(font, kTwoFoundryFamily, vendor)) >= 0);
        const QStringList families = QFontDatabase::families();
        // Checks that Qt tells the two apart by adding the foundry in brackets. If it did not,
        // typefaceListNamesEachFamilyOnce would pass without having anything to merge.
        QVERIFY2(families.contains(kTwoFoundryFamily + u" [TOVA]"_s) &&
                     families.contains(kTwoFoundryFamily + u" [TOVB]"_s),
                 qPrintable(families.filter(kTwoFoundryFamily).join(u", "_s)));
    }
    void init();
    void cleanup();

    void controlsAtStart();
    void rulerFollowsTheParagraph_data();
    void rulerFollowsTheParagraph();
    void rightHandleFollowsTheWindowWidth_data();
    void rightHandleFollowsTheWindowWidth();
    void releasingAHandle_data();
    void releasingAHandle();
    void indentButtons_data();
    void indentButtons();
    void textColourBoxShowsTheSelection_data();
    void textColourBoxShowsTheSelection();
    void pickingATextColour_data();
    void pickingATextColour();
    void backgroundColour();
    void refreshShowsSizeAndFontWithoutApplyingThem();
    void fontSizeField_data();
    void fontSizeField();
    void upAndDownKeysInTheSizeField();
    void fontNameField_data();
    void fontNameField();
    void emptyFontNameIsSavedAsTheDefaultFont();
    void wholeTextCommands_data();
    void wholeTextCommands();
    void styleToggles_data();
    void styleToggles();
    void alignmentButtons_data();
    void alignmentButtons();
    void undoAndRedoRefreshTheBars_data();
    void undoAndRedoRefreshTheBars();
    void replacingTheWholeTextRefreshesTheBars();
    void typefaceListNamesEachFamilyOnce();
    void libreOfficeReadsWhatTheControlsMade();

private:
    // Made anew before a data row and removed after it; saved files and converter output go here
    // besides the settings.
    std::optional<QTemporaryDir> m_dir;
};

void tst_Formatting::init()
{
    m_dir.emplace();
    Settings::setStorageFolder(m_dir->path());
}

void tst_Formatting::cleanup()
{
    // The settings let go of the directory before it is deleted.
    Settings::setStorageFolder({});
    m_dir.reset();
}

void tst_Formatting::controlsAtStart()
{
    Window w;
    QCOMPARE(w.textColor()->size(), QSize(41, 22));
    QCOMPARE(w.backgroundColor()->size(), QSize(41, 22));
    QCOMPARE(w.fontSize()->size(), QSize(25, 22));
    QCOMPARE(w.textColor()->DefaultColor(), clWindowText);
    QCOMPARE(w.backgroundColor()->DefaultColor(), clNone);
    // The empty document at start: automatic colour, no indents.
    QCOMPARE(w.textColor()->currentText(), u"標準"_s);
    // No entry is current: the window's normal background is shown without a choice having been
    // made.
    QCOMPARE(w.backgroundColor()->currentIndex(), -1);
    const Ruler *r = w.ruler();
    QCOMPARE(r->MarginRight(), 56);
    QCOMPARE(r->RulerTab(), 10);
    QCOMPARE(r->MinIndentDist(), 50);
    QCOMPARE(r->font().pixelSize(), 9);
    QCOMPARE(r->height(), 25);
    QCOMPARE(show(handlesOf(r)), u"2, 2, 584"_s);
    // QRect::bottom() is the last row inside the rectangle, so the ruler, directly below the
    // panel, starts one further down.
    QCOMPARE(r->geometry().top(), w.child(u"Panel3"_s)->geometry().bottom() + 1);
}

void tst_Formatting::rulerFollowsTheParagraph_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<QString>("handles"); // first, left, right in pixels
    // With no indents the left handles stand at 2 and the right one at 584; the other rows move
    // away from these.
    QTest::newRow("no indents") << 0 << 0 << 0 << u"2, 2, 584"_s;
    // 9 pt are 12 pixels, so the first-line handle goes from 2 to 14. The left handle goes along,
    // since its indent is counted from the first line.
    QTest::newRow("first line 9 pt") << 9 << 0 << 0 << u"14, 14, 584"_s;
    QTest::newRow("following lines 10 pt further in: 13.33 px cut to 13") << 0 << 10 << 0 << u"2, 15, 584"_s;
    // 20 pt are 26.67 pixels, cut to 26 and shown at 28. The following lines stand at 20 − 10 = 10
    // pt, which gives 13 and the place 15.
    QTest::newRow("hanging: first line 20 pt, following lines back 10") << 20 << -10 << 0 << u"28, 15, 584"_s;
    QTest::newRow("right indent 3 pt") << 0 << 0 << 3 << u"2, 2, 580"_s;
    // 10 pt are 13.33 pixels, and the handle stands 13 to the left of 584.
    QTest::newRow("right indent 10 pt: 21.33 px cut to 21") << 0 << 0 << 10 << u"2, 2, 571"_s;
    // −2 pt is −2.67 px, cut toward zero to −2; rounding down would give −3 and a refused −1.
    QTest::newRow("first line out of the margin truncates toward zero") << -2 << 4 << 0 << u"0, 4, 584"_s;
    // 400 pt would put the handle at 51, which is 49 from the left ones and so one too near.
    QTest::newRow("right handle within 50 px of the others stays") << 0 << 0 << 400 << u"2, 2, 584"_s;
    // 500 pt are 666 pixels, more than the ruler's 598.
    QTest::newRow("left handles beyond the ruler stay") << 500 << 0 << 0 << u"2, 2, 584"_s;
    // 410 pt would give 548, just 36 from the right handle at 584.
    QTest::newRow("left handles within 50 px of the right one stay") << 410 << 0 << 0 << u"2, 2, 584"_s;
}

void tst_Formatting::rulerFollowsTheParagraph()
{
    QFETCH(int, first);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(QString, handles);
    Window w;
    // The expected pixels hold for this width alone.
    QCOMPARE(w.ruler()->clientWidth(), 598);
    w.write(u"本文の段落"_s);
    QCOMPARE(show(handlesOf(w.ruler())), u"2, 2, 584"_s);
    w.editor()->setParaFirstIndent(first);
    w.editor()->setParaLeftIndent(left);
    w.editor()->setParaRightIndent(right);
    // The editor keeps the indents even in the rows where the ruler refuses to show them.
    QCOMPARE(indentsOf(w.editor()), u"%1, %2, %3"_s.arg(first).arg(left).arg(right));
    // The indents were set from code; a selection change brings them to the ruler.
    w.moveCaret();
    QCOMPARE(show(handlesOf(w.ruler())), handles);
}

void tst_Formatting::rightHandleFollowsTheWindowWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("right");
    // The handle keeps its 14 pixels from the right edge: 620 − 14 = 606 and 900 − 14 = 886.
    QTest::newRow("narrower") << 620 << 606;
    QTest::newRow("wider") << 900 << 886;
}

void tst_Formatting::rightHandleFollowsTheWindowWidth()
{
    QFETCH(int, width);
    QFETCH(int, right);
    Window w;
    w.write(u"本文"_s);
    w.form.resize(width, 500);
    // The new width reaches the ruler through events that have to be processed first.
    w.settle();
    QCOMPARE(w.ruler()->clientWidth(), width);
    QCOMPARE(w.ruler()->IndentRight(), right);
}

void tst_Formatting::releasingAHandle_data()
{
    QTest::addColumn<QPoint>("press");    // on the ruler
    QTest::addColumn<int>("travel");      // pixels to the right before the release
    QTest::addColumn<QString>("indents"); // first, left, right in points after the release
    QTest::addColumn<QString>("handles"); // after the next refresh
    // Placing a handle and reading it back are not exact opposites. The handle shown at 584 for 0
    // pt is read as 3 pt on release, and the next refresh shows 3 pt at 584 − 4 = 580.
    QTest::newRow("right handle, unmoved: 3 pt, then at 580")
        << QPoint(584, 14) << 0 << u"0, 0, 3"_s << u"2, 2, 580"_s;
    QTest::newRow("right handle one step left") << QPoint(584, 14) << -10 << u"0, 0, 10"_s << u"2, 2, 571"_s;
    // The place 2 is read as 2 × 0.75 = 1.5 pt, cut to 1. Shown again, 1 pt is 1.33 pixels, cut to
    // 1, which gives 3.
    QTest::newRow("first-line handle, unmoved") << QPoint(2, 4) << 0 << u"1, 0, 0"_s << u"3, 3, 584"_s;
    QTest::newRow("left handle, unmoved") << QPoint(2, 14) << 0 << u"0, 1, 0"_s << u"2, 3, 584"_s;
    // 2 + 20 = 22 is read as 16.5 and cut to 16 pt; 16 pt are 21.33 pixels, shown at 23.
    QTest::newRow("left handle two steps right") << QPoint(2, 14) << 20 << u"0, 16, 0"_s << u"2, 23, 584"_s;
    // The block moves both left handles, so the distance between them and with it the left indent
    // stays 0.
    QTest::newRow("block under it, one step right")
        << QPoint(2, 21) << 10 << u"9, 0, 0"_s << u"14, 14, 584"_s;
    // The first line goes to 32 pixels, read as 24 pt, while the left handle stays at 2, read as 1
    // pt. Counted from the first line, that is 1 − 24 = −23.
    QTest::newRow("first-line handle three steps right")
        << QPoint(2, 4) << 30 << u"24, -23, 0"_s << u"34, 3, 584"_s;
}

void tst_Formatting::releasingAHandle()
{
    QFETCH(QPoint, press);
    QFETCH(int, travel);
    QFETCH(QString, indents);
    QFETCH(QString, handles);
    Window w;
    QCOMPARE(w.ruler()->clientWidth(), 598);
    w.write(u"本文の段落"_s);
    QCOMPARE(show(handlesOf(w.ruler())), u"2, 2, 584"_s);
    // The left handles share the same x at the start, so the height of the press decides: 4 takes
    // the first-line handle, 14 the left one and 21 the block.
    QTest::mousePress(w.ruler(), Qt::LeftButton, {}, press);
    if (travel) QTest::mouseMove(w.ruler(), press + QPoint(travel, 0));
    QTest::mouseRelease(w.ruler(), Qt::LeftButton, {}, press + QPoint(travel, 0));
    QCOMPARE(indentsOf(w.editor()), indents);
    // The release itself sets the indents; the handles take the places that belong to them at the
    // next refresh.
    w.moveCaret();
    QCOMPARE(show(handlesOf(w.ruler())), handles);
    QVERIFY(w.dialogs.errors().isEmpty());
}

void tst_Formatting::indentButtons_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("indents"); // first, left, right in points
    // The handles stay at 2, but the click still reads them back, and 2 pixels give 1 pt.
    QTest::newRow("LindentButton without indents: handles cannot move")
        << QStringList{u"LindentButton"_s} << u"1, 0, 0"_s;
    QTest::newRow("RindentButton once") << QStringList{u"RindentButton"_s} << u"9, 0, 0"_s;
    // The second step starts from the ruler's own place 12, not from the 14 that a refresh would
    // show: 22 × 0.75 = 16.5, cut to 16. With a refresh in between, it would be 18.
    QTest::newRow("RindentButton twice")
        << QStringList{u"RindentButton"_s, u"RindentButton"_s} << u"16, 0, 0"_s;
    QTest::newRow("RindentButton, then LindentButton")
        << QStringList{u"RindentButton"_s, u"LindentButton"_s} << u"1, 0, 0"_s;
}

void tst_Formatting::indentButtons()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, indents);
    Window w;
    w.write(u"本文の段落"_s);
    for (const QString &name : clicks)
        w.click(name);
    QCOMPARE(indentsOf(w.editor()), indents);
}

void tst_Formatting::textColourBoxShowsTheSelection_data()
{
    // TColor holds the red part in the lowest byte, so 0x0000FF is red, 0xFF0000 blue and 0xFF7084
    // the entry #8470ff.
    QTest::addColumn<QList<uint>>("colours"); // of the runs "あい" and "うえ"
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("name");
    const uint automatic = clWindowText;
    // The automatic colour has its own value, different from black, and so its own entry.
    QTest::newRow("automatic colour: 標準") << QList<uint>{automatic, automatic} << 0 << 8 << 0 << u"標準"_s;
    QTest::newRow("black: the basic entry, not #000000") << QList<uint>{0, 0} << 0 << 8 << 1 << u"黒"_s;
    QTest::newRow("red") << QList<uint>{0x0000FF, 0x0000FF} << 0 << 8 << 10 << u"赤"_s;
    QTest::newRow("an extended colour") << QList<uint>{0xFF7084, 0xFF7084} << 0 << 8 << 45 << u"#8470ff"_s;
    QTest::newRow("a colour the list lacks: no entry")
        << QList<uint>{0x030201, 0x030201} << 0 << 8 << -1 << QString();
    // The first run covers 0 to 4 and the second 4 to 8, so a selection of 8 holds both colours.
    QTest::newRow("mixed colours: no entry") << QList<uint>{0x0000FF, 0xFF0000} << 0 << 8 << -1 << QString();
    QTest::newRow("caret in the blue run") << QList<uint>{0x0000FF, 0xFF0000} << 6 << 0 << 13 << u"青"_s;
    QTest::newRow("part of one run") << QList<uint>{0x0000FF, 0xFF0000} << 0 << 2 << 10 << u"赤"_s;
}

void tst_Formatting::textColourBoxShowsTheSelection()
{
    QFETCH(QList<uint>, colours);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, entry);
    QFETCH(QString, name);
    Window w;
    Editor *e = w.editor();
    e->clearAll();
    e->setSelColor(colours[0]);
    e->setSelText(u"あい"_s);
    e->setSelColor(colours[1]);
    e->setSelText(u"うえ"_s);
    // Moves the caret somewhere else first, so that the select below is a real change and the box
    // is refreshed in each row.
    e->select(start == 0 ? 2 : 0, 0);
    e->select(start, length);
    QCOMPARE(w.textColor()->currentIndex(), entry);
    QCOMPARE(w.textColor()->currentText(), name);
}

void tst_Formatting::pickingATextColour_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<uint>("colour");
    QTest::newRow("標準 gives the automatic colour") << 0 << uint(clWindowText);
    QTest::newRow("黒") << 1 << 0u;
    QTest::newRow("青") << 13 << 0xFF0000u;
    QTest::newRow("#8470ff") << 45 << 0xFF7084u;
}

void tst_Formatting::pickingATextColour()
{
    QFETCH(int, entry);
    QFETCH(uint, colour);
    Window w;
    Editor *e = w.editor();
    e->clearAll();
    e->setSelColor(clRed);
    e->setSelText(u"赤い文字"_s);
    e->select(0, 8);
    // The box has to show red before the choice, so that the pick changes something in each row.
    QCOMPARE(w.textColor()->currentText(), u"赤"_s);
    pick(w.textColor(), entry);
    QCOMPARE(e->selColorConsistent(), true);
    QCOMPARE(e->selColor(), TColor(colour));
    QCOMPARE(e->selText(), u"赤い文字"_s);
    QVERIFY(w.dialogs.errors().isEmpty());
}

void tst_Formatting::backgroundColour()
{
    Window w;
    Editor *e = w.editor();
    w.write(u"本文"_s);
    e->setModified(false);
    // Asked from the application for this kind of widget, and before the first pick, as the value
    // to come back to.
    const QColor normal = QApplication::palette(e).color(QPalette::Base);
    QCOMPARE(w.backgroundColor()->currentIndex(), -1);
    pick(w.backgroundColor(), 10); // 赤
    QCOMPARE(e->backgroundColor(), clRed);
    QCOMPARE(e->palette().color(QPalette::Base), QColor(255, 0, 0));
    // The background is the window's, not the text's.
    e->selectAll();
    // The background was painted red, but the text's own colour stays automatic.
    QCOMPARE(e->selColor(), clWindowText);
    QVERIFY(!e->modified());
    // 標準 carries no colour: the window's normal background again.
    pick(w.backgroundColor(), 0);
    QCOMPARE(e->backgroundColor(), clNone);
    QCOMPARE(e->palette().color(QPalette::Base), normal);
    // A selection change leaves the box alone.
    pick(w.backgroundColor(), 13);
    w.moveCaret();
    QCOMPARE(w.backgroundColor()->currentText(), u"青"_s);
}

void tst_Formatting::refreshShowsSizeAndFontWithoutApplyingThem()
{
    Window w;
    Editor *e = w.editor();
    e->clearAll();
    e->setSelText(u"ゴシック"_s);
    e->setSelFontName(u"ＭＳ 明朝"_s);
    e->setSelFontSize(14);
    e->setSelText(u"明朝"_s);
    e->setModified(false);
    // 20 is neither run's size, so a refresh that also wrote to the arrows' value would be
    // noticed.
    w.upDown()->setPosition(20);
    // ゴシック takes 8 units, so 明朝 is selected from 8 with length 4.
    e->select(8, 4);
    QCOMPARE(w.fontName()->currentText(), u"ＭＳ 明朝"_s);
    QCOMPARE(w.fontSize()->text(), u"14"_s);
    QCOMPARE(w.upDown()->position(), 20);
    e->setSelStart(2);
    QCOMPARE(w.fontName()->currentText(), u"ＭＳ ゴシック"_s);
    QCOMPARE(w.fontSize()->text(), u"11"_s);
    QCOMPARE(w.upDown()->position(), 20);
    QVERIFY(!e->modified());
    // Both runs were shown in turn; the second has to keep its own font and size after that.
    e->select(8, 4);
    QCOMPARE(e->selFontName(), u"ＭＳ 明朝"_s);
    QCOMPARE(e->selFontSize(), 14);
}

void tst_Formatting::fontSizeField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<int>("arrows"); // clicks: up when positive, down when negative
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("size"); // of the selected text afterwards
    QTest::addColumn<QString>("error");
    // Enter hands the number to the arrows as their position and leaves the text's size as it was;
    // an arrow click is what applies a size.
    QTest::newRow("12 + Enter leaves the size") << u"12"_s << true << 0 << 12 << 10 << QString();
    QTest::newRow("12 + Enter, then the up arrow sets 13") << u"12"_s << true << 1 << 13 << 13 << QString();
    QTest::newRow("12 + Enter, then the down arrow sets 11")
        << u"12"_s << true << -1 << 11 << 11 << QString();
    QTest::newRow("12 without Enter changes nothing") << u"12"_s << false << 0 << 10 << 10 << QString();
    // 99 goes to 100 with the first click, and the other two stay there.
    QTest::newRow("the up arrow stops at 100") << u"99"_s << true << 3 << 100 << 100 << QString();
    QTest::newRow("the down arrow stops at 0") << u"1"_s << true << -3 << 0 << 0 << QString();
    // The position is held at 100, and as no arrow is clicked the text keeps its 10.
    QTest::newRow("a number beyond the range stops at 100")
        << u"150"_s << true << 0 << 100 << 10 << QString();
    QTest::newRow("not a number: the error and nothing else")
        << u"abc"_s << true << 0 << 10 << 10 << u"'abc' は整数ではありません."_s;
    QTest::newRow("empty: the error") << u""_s << true << 0 << 10 << 10 << u"'' は整数ではありません."_s;
}

void tst_Formatting::fontSizeField()
{
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(int, arrows);
    QFETCH(int, position);
    QFETCH(int, size);
    QFETCH(QString, error);
    Window w;
    Editor *e = w.editor();
    w.write(u"文字の大きさ"_s);
    e->selectAll();
    e->setSelFontSize(10);
    // Gives the arrows the size of the text, so the rows where nothing is taken over can expect 10
    // for both.
    w.upDown()->setPosition(10);
    QLineEdit *field = w.fontSize();
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, typed);
    if (enter) QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(e->selFontSize(), 10);
    // A number taken with Enter sends the focus to the editor; after an error, or without Enter,
    // it stays in the field for further typing. The cast gives both branches a common pointer
    // type.
    QCOMPARE(w.form.focusWidget(), enter && error.isEmpty() ? static_cast<QWidget *>(e) : field);
    for (int i = 0; i < qAbs(arrows); ++i)
        QTest::mouseClick(w.arrow(arrows > 0 ? u"増やす" : u"減らす"), Qt::LeftButton);
    QCOMPARE(w.upDown()->position(), position);
    QCOMPARE(e->selFontSize(), size);
    // The text was selected the whole time, so keys or an Enter that reached the editor would have
    // replaced it.
    QCOMPARE(e->selText(), u"文字の大きさ"_s);
    QCOMPARE(w.dialogs.errors(), error.isEmpty() ? QStringList() : QStringList{error});
}

void tst_Formatting::upAndDownKeysInTheSizeField()
{
    Window w;
    Editor *e = w.editor();
    w.write(u"文字の大きさ"_s);
    e->selectAll();
    e->setSelFontSize(10);
    w.upDown()->setPosition(10);
    QLineEdit *field = w.fontSize();
    field->setFocus();
    field->clear();
    // The keys step from what was typed, as the arrows do, and the focus stays in the field.
    QTest::keyClicks(field, u"12"_s);
    // No Enter was pressed: the key itself takes over the typed 12 and steps to 13, applying it at
    // once.
    QTest::keyClick(field, Qt::Key_Up);
    QCOMPARE(w.upDown()->position(), 13);
    QCOMPARE(field->text(), u"13"_s);
    QCOMPARE(e->selFontSize(), 13);
    // From 13 two steps down give 11.
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    QCOMPARE(w.upDown()->position(), 11);
    QCOMPARE(e->selFontSize(), 11);
    QCOMPARE(w.form.focusWidget(), field);
    QCOMPARE(w.dialogs.errors(), QStringList());
}

void tst_Formatting::fontNameField_data()
{
    QTest::addColumn<QString>("current"); // the list entry current before typing; empty: none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("font");         // of the selection afterwards
    QTest::addColumn<QStringList>("families"); // as the run carries them
    QTest::newRow("typing applies the current entry, not the text")
        << u"ＭＳ 明朝"_s << u"Ari"_s << u"ＭＳ 明朝"_s << QStringList{u"ＭＳ 明朝"_s};
    QTest::newRow("typing with no entry current applies the empty name, shown as the default font")
        << QString() << u"x"_s << u"ＭＳ ゴシック"_s << QStringList{QString()};
}

void tst_Formatting::fontNameField()
{
    QFETCH(QString, current);
    QFETCH(QString, typed);
    QFETCH(QString, font);
    QFETCH(QStringList, families);
    Window w;
    Editor *e = w.editor();
    w.write(u"書体の名前"_s);
    e->select(0, 4);
    e->setSelFontName(u"ＭＳ Ｐゴシック"_s);
    QComboBox *box = w.fontName();
    // Setting the index from code does not apply the font, which the next check makes sure of; the
    // change has to come from the typing.
    box->setCurrentIndex(current.isEmpty() ? -1 : box->findText(current));
    QCOMPARE(e->selFontName(), u"ＭＳ Ｐゴシック"_s);
    box->lineEdit()->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), typed);
    QCOMPARE(e->selFontName(), font);
    // What is typed stays in the field while the selection takes the entry.
    QCOMPARE(box->lineEdit()->text(), typed);
    // The run is read directly because selFontName gives the default font for an empty name and so
    // could not tell the two apart.
    QCOMPARE(e->textCursor().charFormat().fontFamilies().toStringList(), families);
    // The rest of the paragraph keeps its font.
    e->select(6, 2);
    QCOMPARE(e->selFontName(), u"ＭＳ ゴシック"_s);
    QVERIFY(w.dialogs.errors().isEmpty());
}

void tst_Formatting::emptyFontNameIsSavedAsTheDefaultFont()
{
    // A run without a font name is written in the document's default font: the font table
    // has no nameless entry and every reader sees a real font.
    Window w;
    Editor *e = w.editor();
    e->clearAll();
    e->setSelFontName(u"ＭＳ 明朝"_s);
    e->setSelText(u"明朝"_s);
    e->setSelFontName(QString());
    e->setSelText(u"名無し"_s);
    const QString path = m_dir->filePath(u"nameless.rtf"_s);
    e->saveToFile(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray rtf = file.readAll();
    // Cuts the font table out of the file, from its start up to the colour table that follows it.
    const QByteArray table =
        rtf.mid(rtf.indexOf("{\\fonttbl"), rtf.indexOf("{\\colortbl") - rtf.indexOf("{\\fonttbl"));
    // Compared as a whole: the two runs give two entries, and a third one for the nameless run
    // would fail here.
    QCOMPARE(table,
             QByteArray(R"({\fonttbl{\f0\froman\fcharset128 \'82\'6c\'82\'72 \'96\'be\'92\'a9;})"
                        R"({\f1\fmodern\fcharset128 \'82\'6c\'82\'72 \'83\'53\'83\'56\'83\'62\'83\'4e;}})"
                        "\r\n"));

    // A second window reads the file back, so nothing left in the first one can help.
    Window reread;
    reread.editor()->loadFromFile(path);
    QCOMPARE(reread.editor()->text(), u"明朝名無し"_s);
    reread.editor()->select(4, 6);
    QCOMPARE(reread.editor()->selFontName(), u"ＭＳ ゴシック"_s);

    // Comes after the checks that need no LibreOffice, so these still run without it.
    if (QStandardPaths::findExecutable(u"soffice"_s).isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    Odt odt;
    const QString failure = readWithLibreOffice(path, m_dir->path(), &odt);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const auto props = odt.span(u"名無し"_s);
    QVERIFY(props);
    // Japanese text is drawn with the font that a style names for Asian scripts, so that property
    // is looked up.
    QCOMPARE(odt.fontFamilies.value(props->value(u"style:font-name-asian"_s)), u"ＭＳ ゴシック"_s);
}

void tst_Formatting::wholeTextCommands_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("font");
    QTest::newRow("MSP6") << u"MSP6"_s << 6 << u"ＭＳ 明朝"_s;
    QTest::newRow("MSP7") << u"MSP7"_s << 7 << u"ＭＳ 明朝"_s;
    QTest::newRow("MSPG6") << u"MSPG6"_s << 6 << u"ＭＳ ゴシック"_s;
    QTest::newRow("MSPG7") << u"MSPG7"_s << 7 << u"ＭＳ ゴシック"_s;
}

void tst_Formatting::wholeTextCommands()
{
    QFETCH(QString, item);
    QFETCH(int, size);
    QFETCH(QString, font);
    Window w;
    Editor *e = w.editor();
    e->clearAll();
    e->setSelFontName(u"ＭＳ Ｐ明朝"_s);
    e->setSelFontSize(20);
    e->setSelText(u"一行目は二十ポ\r\n"_s);
    e->setSelFontName(u"Arial"_s);
    e->setSelFontSize(9);
    e->setSelText(u"Latin 九ポ"_s);
    // A caret without a selection: the command has to reach the whole text from there and leave it
    // selected.
    e->setSelStart(4);
    w.child<QAction>(item)->trigger();
    QCOMPARE(e->selStart(), 0);
    // 14 units for the first line, 2 for the break and 10 for the second make 26.
    QCOMPARE(e->selLength(), 26);
    QCOMPARE(e->selText(), u"一行目は二十ポ\r\nLatin 九ポ"_s);
    QStringList runs;
    // Lists the runs with text, families and size. Neighbouring text of equal format forms one
    // fragment, so a paragraph that took the new font throughout gives a single entry.
    for (QTextBlock b = e->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            runs << it.fragment().text() + u' ' +
                        it.fragment().charFormat().fontFamilies().toStringList().join(u'/') + u' ' +
                        QString::number(it.fragment().charFormat().fontPointSize());
    const QString tail = u" %1 %2"_s.arg(font).arg(size);
    QCOMPARE(runs, (QStringList{u"一行目は二十ポ"_s + tail, u"Latin 九ポ"_s + tail}));
}

void tst_Formatting::styleToggles_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("style"); // of the text typed next: b, i, u
    QTest::newRow("bold") << u"BoldButton"_s << u"b"_s;
    QTest::newRow("italic") << u"ItalicButton"_s << u"i"_s;
    QTest::newRow("underline") << u"UnderLineButton"_s << u"u"_s;
}

// The styles as letters in the order b, i, u. A test that expects a single letter so also checks
// that the other two stay off.
static QString styleOf(const Editor *e)
{
    const FontStyles s = e->selStyle();
    return QString(s.testFlag(FontStyle::Bold) ? u"b"_s : u""_s) +
           (s.testFlag(FontStyle::Italic) ? u"i"_s : u""_s) +
           (s.testFlag(FontStyle::Underline) ? u"u"_s : u""_s);
}

void tst_Formatting::styleToggles()
{
    QFETCH(QString, button);
    QFETCH(QString, style);
    Window w;
    Editor *e = w.editor();
    w.write(u"前の文"_s);
    e->setSelStart(6);
    e->setFocus();
    // With nothing selected: the text typed next.
    w.click(button);
    QVERIFY(w.button(button)->isChecked());
    QTest::keyClicks(e, u"abc"_s);
    QCOMPARE(e->text(), u"前の文abc"_s);
    e->select(6, 3);
    QCOMPARE(styleOf(e), style);
    QVERIFY(w.button(button)->isChecked());
    e->select(0, 6);
    QCOMPARE(styleOf(e), QString());
    QVERIFY(!w.button(button)->isChecked());
    // On a selection, and off again.
    w.click(button);
    QCOMPARE(styleOf(e), style);
    QVERIFY(w.button(button)->isChecked());
    w.click(button);
    QCOMPARE(styleOf(e), QString());
    QVERIFY(!w.button(button)->isChecked());
}

void tst_Formatting::alignmentButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("alignment");
    QTest::newRow("centre") << u"CenterAlign"_s << int(ParaAlignment::Center);
    QTest::newRow("right") << u"RightAlign"_s << int(ParaAlignment::Right);
    QTest::newRow("left again") << u"LeftAlign"_s << int(ParaAlignment::Left);
}

void tst_Formatting::alignmentButtons()
{
    QFETCH(QString, button);
    QFETCH(int, alignment);
    Window w;
    Editor *e = w.editor();
    w.write(u"一段落目\r\n二段落目\r\n三段落目"_s);
    e->selectAll();
    e->setParaAlignment(ParaAlignment::Right);
    // A paragraph takes 8 units and its break 2, so they start at 0, 10 and 20, and the range from
    // 2 to 12 touches the first two.
    e->select(2, 10); // the first two paragraphs
    e->setParaAlignment(ParaAlignment::Center);
    // In the centre row the two paragraphs would already stand where the button puts them, so they
    // are set to the left first.
    if (alignment == int(ParaAlignment::Center)) e->setParaAlignment(ParaAlignment::Left);
    w.click(button);
    // The alignment buttons do not stay pressed.
    QVERIFY(!w.button(button)->isChecked());
    QCOMPARE(int(e->paraAlignment()), alignment);
    e->setSelStart(0);
    QCOMPARE(int(e->paraAlignment()), alignment);
    e->setSelStart(12);
    QCOMPARE(int(e->paraAlignment()), alignment);
    // The third paragraph was not selected and keeps the alignment it had before.
    e->setSelStart(22);
    QCOMPARE(e->paraAlignment(), ParaAlignment::Right);
}

void tst_Formatting::undoAndRedoRefreshTheBars_data()
{
    QTest::addColumn<QString>("undo"); // "item NAME", "button NAME" or "keys SEQUENCE" in the editor
    QTest::addColumn<QString>("redo");
    QTest::newRow("Ctrl+Z, Ctrl+Y") << u"keys Ctrl+Z"_s << u"keys Ctrl+Y"_s;
    QTest::newRow("Edit menu, Ctrl+Shift+Z") << u"item EditUndoItem"_s << u"keys Ctrl+Shift+Z"_s;
    QTest::newRow("toolbar button, Ctrl+Y") << u"button UndoButton"_s << u"keys Ctrl+Y"_s;
    QTest::newRow("context menu, Ctrl+Y") << u"item PopupUndoItem"_s << u"keys Ctrl+Y"_s;
}

void tst_Formatting::undoAndRedoRefreshTheBars()
{
    QFETCH(QString, undo);
    QFETCH(QString, redo);
    Window w;
    Editor *e = w.editor();
    w.write(u"書式の取り消し"_s);
    // Leaves bold and the size as the steps to undo, not the writing of the text.
    e->document()->clearUndoRedoStacks();
    e->setFocus();
    e->select(0, 4);
    QCOMPARE(w.fontSize()->text(), u"11"_s);
    // Bold, then 13 points by the arrow: two steps on the same selection.
    w.click(u"BoldButton"_s);
    // The position is set from code, which does not apply it; the click then steps to 13.
    w.upDown()->setPosition(12);
    QTest::mouseClick(w.arrow(u"増やす"), Qt::LeftButton);
    QCOMPARE(e->selFontSize(), 13);
    QCOMPARE(styleOf(e), u"b"_s);
    e->setFocus();

    // Each state is checked right after its command, with no key or caret move between. Qt
    // leaves the caret at the selection's end without a selection, so the bars show the
    // character before it.
    const auto run = [&](const QString &entry) {
        const QString kind = entry.section(u' ', 0, 0);
        const QString what = entry.section(u' ', 1);
        if (kind == u"item")
            w.child<QAction>(what)->trigger();
        else if (kind == u"button")
            QTest::mouseClick(w.button(what), Qt::LeftButton);
        else
            QTest::keySequence(e, QKeySequence(what, QKeySequence::PortableText));
    };
    // The bars, then what the editor holds there.
    const auto bars = [&] {
        // B or a dash for the bold button, then the size field, as in "B 11".
        return u"%1 %2"_s.arg(w.button(u"BoldButton"_s)->isChecked() ? u"B"_s : u"-"_s, w.fontSize()->text());
    };
    const auto after = [&](const QString &entry) {
        run(entry);
        // Copy and cut follow the selection that the undo or redo left.
        const bool copies = w.button(u"CopyButton"_s)->isEnabled() && w.button(u"CutButton"_s)->isEnabled();
        // Puts the editor's own style and size behind the bars, so "B 11 b11" means that both
        // agree. The ending about copy and cut appears when the two buttons do not match the
        // selection.
        return bars() + u' ' + styleOf(e) + QString::number(e->selFontSize()) +
               (copies == (e->selLength() > 0) ? u""_s : u" copy/cut wrong"_s);
    };
    QStringList seen{bars()};
    // Left to right: undo the size, undo bold, redo bold, redo the size.
    seen << after(undo) << after(undo) << after(redo) << after(redo);
    QCOMPARE(seen, (QStringList{u"B 13"_s, u"B 11 b11"_s, u"- 11 11"_s, u"B 11 b11"_s, u"B 13 b13"_s}));
    QVERIFY(w.dialogs.errors().isEmpty());
}

void tst_Formatting::replacingTheWholeTextRefreshesTheBars()
{
    // Qt's own replacement of the whole text reports the change and the lost selection while
    // the editor has no caret; the bars wait for the one it gets.
    Window w;
    Editor *e = w.editor();
    w.write(u"太字の文"_s);
    e->select(0, 4);
    w.click(u"BoldButton"_s);
    QVERIFY(w.button(u"BoldButton"_s)->isChecked());
    e->setPlainText(u"新しい文"_s);
    QCOMPARE(e->selLength(), 0);
    // Compared with the editor and not with fixed values, because Qt decides which format the new
    // text takes.
    QCOMPARE(w.button(u"BoldButton"_s)->isChecked(), e->selStyle().testFlag(FontStyle::Bold));
    QCOMPARE(w.fontSize()->text(), QString::number(e->selFontSize()));
    QVERIFY(w.dialogs.errors().isEmpty());
}

void tst_Formatting::typefaceListNamesEachFamilyOnce()
{
    Window w;
    Editor *e = w.editor();
    QComboBox *box = w.fontName();
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    // The family of two foundries once, by its name alone; no entry qualified by a foundry.
    QCOMPARE(entries.filter(kTwoFoundryFamily), QStringList{kTwoFoundryFamily});
    // A foundry as Qt appends it: a blank and a bracketed name at the very end of the entry.
    static const QRegularExpression foundry(u" \\[[^\\]]*\\]$"_s);
    for (const QString &entry : entries)
        QVERIFY2(!foundry.match(entry).hasMatch(), qPrintable(entry));
    // A set drops repeated names, so equal sizes mean that no entry comes twice.
    QCOMPARE(QSet<QString>(entries.begin(), entries.end()).size(), entries.size());
    for (const char16_t *substitute : {u"ＭＳ ゴシック", u"ＭＳ Ｐゴシック", u"ＭＳ 明朝", u"ＭＳ Ｐ明朝"})
        QVERIFY(entries.contains(QString::fromUtf16(substitute)));

    // Chosen from the list, the family is what the text carries and the RTF font table names.
    w.write(u"書体の名前"_s);
    e->select(0, 4);
    pick(box, entries.indexOf(kTwoFoundryFamily));
    QCOMPARE(e->selFontName(), kTwoFoundryFamily);
    const QString path = m_dir->filePath(u"family.rtf"_s);
    e->saveToFile(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray rtf = file.readAll();
    const QByteArray table = rtf.mid(rtf.indexOf("{\\fonttbl"), rtf.indexOf("{\\colortbl") - rtf.indexOf("{\\fonttbl"));
    // The blank before and the end of the entry behind make sure that the name stands alone,
    // without a foundry added.
    QVERIFY2(table.contains(" " + kTwoFoundryFamily.toLatin1() + ";}"), table.constData());
    QVERIFY2(!table.contains('['), table.constData());
    QVERIFY(w.dialogs.errors().isEmpty());
}

void tst_Formatting::libreOfficeReadsWhatTheControlsMade()
{
    if (QStandardPaths::findExecutable(u"soffice"_s).isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    Window w;
    Editor *e = w.editor();
    // Each run is named after the formatting it gets. They start at 0, 4, 8, 12, 16 and 20, 標準 is
    // left plain at 26, and the second paragraph begins at 32.
    w.write(u"太字斜体下線赤字明朝十五ポ標準\r\n右揃えの段落"_s);
    const auto select = [&](int start, int length) { e->select(start, length); };
    select(0, 4);
    w.click(u"BoldButton"_s);
    select(4, 4);
    w.click(u"ItalicButton"_s);
    select(8, 4);
    w.click(u"UnderLineButton"_s);
    select(12, 4);
    pick(w.textColor(), 10); // 赤
    select(16, 4);
    pick(w.fontName(), w.fontName()->findText(u"ＭＳ 明朝"_s));
    select(20, 6);
    w.fontSize()->setFocus();
    w.fontSize()->clear();
    // Enter gives 14 to the arrows without changing the text, and the click then applies 15.
    QTest::keyClicks(w.fontSize(), u"14"_s);
    QTest::keyClick(w.fontSize(), Qt::Key_Return);
    QTest::mouseClick(w.arrow(u"増やす"), Qt::LeftButton);
    // The first paragraph centred, two steps in, the right handle taken and let go.
    select(2, 0);
    w.click(u"CenterAlign"_s);
    w.click(u"RindentButton"_s);
    w.click(u"RindentButton"_s);
    // A click without movement is enough: releasing the handle at 584 sets a right indent of 3 pt.
    QTest::mouseClick(w.ruler(), Qt::LeftButton, {}, QPoint(584, 14));
    // The second right-aligned, its following lines two steps in.
    select(34, 0);
    w.click(u"RightAlign"_s);
    QTest::mousePress(w.ruler(), Qt::LeftButton, {}, QPoint(2, 14));
    QTest::mouseMove(w.ruler(), QPoint(22, 14));
    QTest::mouseRelease(w.ruler(), Qt::LeftButton, {}, QPoint(22, 14));
    QVERIFY(w.dialogs.errors().isEmpty());
    select(2, 0);
    // Two steps right give 16 pt, as in indentButtons, and the released handle 3 pt.
    QCOMPARE(indentsOf(e), u"16, 0, 3"_s);
    select(34, 0);
    QCOMPARE(indentsOf(e), u"0, 16, 0"_s);

    const QString path = m_dir->filePath(u"formatted.rtf"_s);
    e->saveToFile(path);
    Odt odt;
    const QString failure = readWithLibreOffice(path, m_dir->path(), &odt);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    struct Want {
        QString text, weight, posture, underline, colour, font, size;
    };
    const QString gothic = u"ＭＳ ゴシック"_s;
    const Want runs[] = {
        {u"太字"_s, u"bold"_s, u"normal"_s, u"none"_s, u"auto"_s, gothic, u"11pt"_s},
        {u"斜体"_s, u"normal"_s, u"italic"_s, u"none"_s, u"auto"_s, gothic, u"11pt"_s},
        {u"下線"_s, u"normal"_s, u"normal"_s, u"solid"_s, u"auto"_s, gothic, u"11pt"_s},
        {u"赤字"_s, u"normal"_s, u"normal"_s, u"none"_s, u"#ff0000"_s, gothic, u"11pt"_s},
        {u"明朝"_s, u"normal"_s, u"normal"_s, u"none"_s, u"auto"_s, u"ＭＳ 明朝"_s, u"11pt"_s},
        {u"十五ポ"_s, u"normal"_s, u"normal"_s, u"none"_s, u"auto"_s, gothic, u"15pt"_s},
    };
    for (const Want &want : runs) {
        const auto props = odt.span(want.text);
        QVERIFY2(props, qPrintable(want.text));
        // The automatic colour is a property of its own in ODT; a style that carries neither this
        // nor a colour counts as automatic as well.
        const QString colour = props->value(u"style:use-window-font-color"_s) == "true"_L1
                                   ? u"auto"_s
                                   : props->value(u"fo:color"_s, u"auto"_s);
        // Weight, posture, font and size are taken from the properties for Asian scripts, which
        // apply to Japanese text. An absent property means the plain value.
        const QString got = QStringList{props->value(u"style:font-weight-asian"_s, u"normal"_s),
                                        props->value(u"style:font-style-asian"_s, u"normal"_s),
                                        props->value(u"style:text-underline-style"_s, u"none"_s),
                                        colour,
                                        odt.fontFamilies.value(props->value(u"style:font-name-asian"_s)),
                                        props->value(u"style:font-size-asian"_s)}
                                .join(u", "_s);
        const QString expected =
            QStringList{want.weight, want.posture, want.underline, want.colour, want.font, want.size}.join(
                u", "_s);
        // The run's text is put in front of both sides, so that a failure tells which run it is.
        QCOMPARE(want.text + u": "_s + got, want.text + u": "_s + expected);
    }

    QCOMPARE(odt.paragraphs.size(), 2);
    // Alignment, left margin, first-line offset and right margin. ODT counts the first line from
    // the margin of the others, the opposite of the editor's way.
    const auto paragraph = [&](int i) {
        const QHash<QString, QString> p = odt.styles.value(odt.paragraphs[i].first);
        return u"%1 %2 %3 %4"_s.arg(p.value(u"fo:text-align"_s, u"start"_s))
            .arg(twipsOf(p.value(u"fo:margin-left"_s)))
            .arg(twipsOf(p.value(u"fo:text-indent"_s)))
            .arg(twipsOf(p.value(u"fo:margin-right"_s)));
    };
    // Twips: 16 pt is 320, 3 pt 60.
    QCOMPARE(paragraph(0), u"center 320 0 60"_s);
    // The first line is at 0 and the others at 16 pt, so the margin is 320 and the first line goes
    // back by 320.
    QCOMPARE(paragraph(1), u"end 320 -320 0"_s);
}

QTEST_MAIN(tst_Formatting)
#include "tst_formatting.moc"
