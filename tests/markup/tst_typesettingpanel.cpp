/*
 * Tests the panel that builds a typesetting instruction from its fields and puts it into the
 * editor at the caret or over the selection. A fixture owns an editor and a panel, records the
 * handler names the panel asks for and runs two of them, composing and clearing the typeface. The
 * behaviour tests fill fields, click or press Enter, then read the editor's text, colour and size
 * or the panel's fields. Others pin down the controls themselves: place, caption, hints and list
 * entries. Editor positions count bytes in code page 932, so a Japanese character takes two.
 */
#include "base/color.h"
#include "markup/typesettingpanel.h"
#include "richtext/editor.h"
#include "designedplace.h"
#include "editortext.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

using namespace tovi::testing;

namespace {

constexpr TColor kRed = rgb(255, 0, 0);
// Text typed after an instruction must have this explicit colour, whereas text never coloured is
// compared with clWindowText.
constexpr TColor kBlack = rgb(0, 0, 0);

// What untouched fields compose: three labels stay though their values are empty, Q follows the
// missing size, and the deformation has its starting value.
const QString kStartInstruction = u"書体:/級数:Q/正体/字送り:"_s;

// The sizes and the spacings as the lists show them.
const QStringList kSizes = {u"6"_s, u"7"_s, u"8"_s, u"9"_s, u"10"_s, u"11"_s, u"12"_s, u"13"_s, u"14"_s,
                            u"15"_s, u"16"_s, u"18"_s, u"20"_s, u"24"_s, u"28"_s, u"32"_s, u"38"_s,
                            u"44"_s, u"50"_s, u"56"_s, u"62"_s, u"70"_s, u"80"_s, u"90"_s, u"100"_s};
// These entries are bare values, as the instruction supplies the slash and label before them.
const QStringList kLetterSpacings = {
    u"ツメ"_s, u"ツメツメ"_s, u"ベタ"_s, u"6H"_s, u"7H"_s, u"8H"_s, u"9H"_s, u"10H"_s, u"11H"_s,
    u"12H"_s, u"13H"_s, u"14H"_s, u"15H"_s, u"16H"_s, u"18H"_s, u"20H"_s, u"24H"_s, u"28H"_s,
    u"32H"_s, u"38H"_s, u"44H"_s, u"50H"_s, u"56H"_s, u"62H"_s, u"70H"_s, u"80H"_s, u"90H"_s, u"100H"_s};
// Unlike the letter spacings, these carry their own slash and label and go in as they stand; the
// empty first entry therefore leaves line spacing out altogether.
const QStringList kLineSpacings = {
    u""_s, u"/行送り:ツメ"_s, u"/行送り:ツメツメ"_s, u"/行送り:ベタ"_s, u"/行送り:6H"_s,
    u"/行送り:7H"_s, u"/行送り:8H"_s, u"/行送り:9H"_s, u"/行送り:10H"_s, u"/行送り:11H"_s,
    u"/行送り:12H"_s, u"/行送り:13H"_s, u"/行送り:14H"_s, u"/行送り:15H"_s, u"/行送り:16H"_s,
    u"/行送り:18H"_s, u"/行送り:20H"_s, u"/行送り:24H"_s, u"/行送り:28H"_s, u"/行送り:32H"_s,
    u"/行送り:38H"_s, u"/行送り:44H"_s, u"/行送り:50H"_s, u"/行送り:56H"_s, u"/行送り:62H"_s,
    u"/行送り:70H"_s, u"/行送り:80H"_s, u"/行送り:90H"_s, u"/行送り:100H"_s};
const QStringList kDeformations = {
    u"正体"_s, u"平体1"_s, u"平体2"_s, u"平体3"_s, u"長体1"_s, u"長体2"_s, u"長体3"_s,
    u"右斜体1"_s, u"右斜体2"_s, u"右斜体3"_s, u"平1右斜1"_s, u"平1右斜2"_s, u"平1右斜3"_s,
    u"平2右斜1"_s, u"平2右斜2"_s, u"平3右斜1"_s, u"平3右斜2"_s, u"平3右斜3"_s, u"長1右斜1"_s,
    u"長1右斜2"_s, u"長1右斜3"_s, u"長2右斜1"_s, u"長2右斜2"_s, u"長2右斜3"_s, u"長3右斜1"_s,
    u"長3右斜2"_s, u"長3右斜3"_s};

// The size of the character at a byte position; two bytes take in a double-byte one whole.
int sizeAt(Editor &e, int pos)
{
    // Reading moves the selection, so a test has to check the caret before it calls this.
    e.select(pos, 2);
    return e.selFontSize();
}

// A panel beside an editor, its buttons wired to its handlers as the frame wires them.
struct Fixture {
    Editor editor;
    // Made in the constructor and deleted in the destructor's body, so it goes before the editor
    // it was given, which as a member is destroyed afterwards.
    TypesettingPanel *panel = nullptr;
    // Every handler name is noted in order, including those the fixture does not run, such as the
    // archive buttons'.
    QStringList ran;
    Fixture()
    {
        // The lambda reads the panel member when a handler is called, by which time the
        // constructor has set it.
        panel = new TypesettingPanel(&editor, [this](const QString &handler) {
            ran << handler;
            if (handler == u"Edit2MoveBtnClick") panel->Edit2MoveBtnClick();
            if (handler == u"Button1Click") panel->Button1Click();
        });
    }
    ~Fixture() { delete panel; }

    template <class T = QWidget>
    T *child(const QString &name) const { return panel->findChild<T *>(name); }
    QComboBox *list(const QString &name) const { return child<QComboBox>(name); }
    // Picks an entry as the user would; false when the list has no such entry.
    bool pick(const QString &name, const QString &entry) const
    {
        // findText gives -1 for an unknown entry, and setting that index clears the choice; the
        // caller sees false.
        const int i = list(name)->findText(entry, Qt::MatchExactly);
        list(name)->setCurrentIndex(i);
        return i >= 0;
    }
    // Goes through the button rather than calling the handler, so the click and the wiring are
    // tested as well.
    void compose() const { QTest::mouseClick(child<QPushButton>(u"Edit2MoveBtn"_s), Qt::LeftButton); }
};

} // namespace

class tst_TypesettingPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layout_data();
    void layout();
    void panelAndHints();
    void archiveBox();
    void lists_data();
    void lists();
    void compose_data();
    void compose();
    void selectionIsReplaced();
    void twiceGivesTwoInstructions();
    void nextTypedTextIsBlackAndEleven();
    void button1EmptiesOnlyTheTypeface();
    void enterInAFieldComposes_data();
    void enterInAFieldComposes();
    void instructionIsOneUndoStep_data();
    void instructionIsOneUndoStep();
};

// Places are the designed ones, in the panel's coordinates; text is the caption, or for a field
// its starting value.
void tst_TypesettingPanel::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::newRow("Label9") << u"Label9"_s << QRect(8, 8, 30, 12) << u"書体 :"_s;
    QTest::newRow("ComboBox1") << u"ComboBox1"_s << QRect(40, 5, 162, 20) << u""_s;
    QTest::newRow("Label10") << u"Label10"_s << QRect(8, 32, 30, 12) << u"級数 :"_s;
    QTest::newRow("ComboBox2") << u"ComboBox2"_s << QRect(40, 28, 73, 20) << u""_s;
    QTest::newRow("Button1") << u"Button1"_s << QRect(120, 26, 83, 23) << u"書体欄クリア"_s;
    QTest::newRow("Label18") << u"Label18"_s << QRect(8, 56, 30, 12) << u"変形 :"_s;
    QTest::newRow("ComboBox6") << u"ComboBox6"_s << QRect(40, 52, 73, 20) << u"正体"_s;
    QTest::newRow("Label11") << u"Label11"_s << QRect(8, 80, 39, 12) << u"字送り :"_s;
    QTest::newRow("ComboBox3") << u"ComboBox3"_s << QRect(48, 76, 73, 20) << u""_s;
    QTest::newRow("Label12") << u"Label12"_s << QRect(8, 104, 39, 12) << u"行送り :"_s;
    QTest::newRow("ComboBox4") << u"ComboBox4"_s << QRect(48, 100, 128, 20) << u""_s;
    QTest::newRow("Label3") << u"Label3"_s << QRect(8, 128, 51, 12) << u"以下同じ :"_s;
    QTest::newRow("ComboBox5") << u"ComboBox5"_s << QRect(64, 124, 128, 20) << u""_s;
    QTest::newRow("Edit2MoveBtn") << u"Edit2MoveBtn"_s << QRect(120, 150, 81, 25) << u"写植指定"_s;
    QTest::newRow("GroupBox1") << u"GroupBox1"_s << QRect(8, 176, 193, 73) << u" 圧縮 "_s;
}

void tst_TypesettingPanel::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    Fixture f;
    QWidget *w = f.child(name);
    QVERIFY(w);
    QCOMPARE(w->parentWidget(), f.panel);
    // A label grows where its caption needs more room in the font it is drawn with, and its
    // field then starts after it, keeping its right edge.
    QCOMPARE(w->geometry(), testing::designedPlace(w, geometry));
    QString shown;
    // How the shown text is read depends on the widget's class. ComboBox1 is a line edit despite
    // its name and is read by that branch; a class not listed here would give an empty string.
    if (auto *label = qobject_cast<QLabel *>(w)) shown = label->text();
    else if (auto *button = qobject_cast<QPushButton *>(w)) shown = button->text();
    else if (auto *group = qobject_cast<QGroupBox *>(w)) shown = group->title();
    else if (auto *edit = qobject_cast<QLineEdit *>(w)) shown = edit->text();
    else if (auto *box = qobject_cast<QComboBox *>(w)) shown = box->currentText();
    QCOMPARE(shown, text);
}

void tst_TypesettingPanel::archiveBox()
{
    Fixture f;
    auto *group = f.child<QGroupBox>(u"GroupBox1"_s);
    QVERIFY(group);
    // Places here are relative to the group box, which is the parent of all four widgets.
    struct Row {
        const char16_t *name;
        QRect place;
        const char16_t *text, *tip, *status;
    };
    const Row rows[] = {
        {u"Label13", QRect(8, 16, 50, 12), u"FileName:", u"", u""},
        {u"ArchiveEdit", QRect(60, 12, 121, 20), u"", u"", u""},
        {u"ArchiveBtn", QRect(24, 40, 75, 25), u"圧縮 .LZH", u"圧縮ファイル(*.lzh)作成", u"unlha32.dllが必要です"},
        {u"SFXBtn", QRect(104, 40, 75, 25), u"SFX .exe", u"自己解凍書庫(*.exe)作成", u"*.lzhが無いと作成できません"},
    };
    for (const Row &r : rows) {
        QWidget *w = f.child(QString::fromUtf16(r.name));
        QVERIFY2(w, qPrintable(QString::fromUtf16(r.name)));
        QCOMPARE(w->parentWidget(), group);
        // It starts after its label, however wide that came out, and ends where it should.
        QCOMPARE(w->geometry(), testing::designedPlace(w, r.place));
        QString shown;
        if (auto *label = qobject_cast<QLabel *>(w)) shown = label->text();
        else if (auto *button = qobject_cast<QPushButton *>(w)) shown = button->text();
        else if (auto *edit = qobject_cast<QLineEdit *>(w)) shown = edit->text();
        QCOMPARE(shown, QString::fromUtf16(r.text));
        QCOMPARE(w->toolTip(), QString::fromUtf16(r.tip));
        QCOMPARE(w->statusTip(), QString::fromUtf16(r.status));
    }
    QCOMPARE(f.panel->archiveEdit(), f.child<QLineEdit>(u"ArchiveEdit"_s));
    // The name for assistive tools is the label's caption without its colon.
    QCOMPARE(f.panel->archiveEdit()->accessibleName(), u"FileName"_s);
    // The buttons run their handlers by name.
    QTest::mouseClick(f.child<QPushButton>(u"ArchiveBtn"_s), Qt::LeftButton);
    QTest::mouseClick(f.child<QPushButton>(u"SFXBtn"_s), Qt::LeftButton);
    // The fixture notes these two names without running anything, so no archive is made.
    QCOMPARE(f.ran, (QStringList{u"ArchiveBtnClick"_s, u"SFXBtnClick"_s}));
}

void tst_TypesettingPanel::panelAndHints()
{
    Fixture f;
    QCOMPARE(f.panel->objectName(), u"Panel1"_s);
    QCOMPARE(f.panel->width(), 214);
    QCOMPARE(f.panel->frameShadow(), QFrame::Sunken);
    QVERIFY(f.panel->isHidden());

    auto *compose = f.child<QPushButton>(u"Edit2MoveBtn"_s);
    // As the button takes no focus, it can be clicked while the caret stays in whichever widget
    // the user was in.
    QCOMPARE(compose->focusPolicy(), Qt::NoFocus);
    QCOMPARE(compose->toolTip(), u"写植指定"_s);
    QCOMPARE(compose->statusTip(), u"すべてのボックスで指定を終えてからクリックしてください"_s);
    QWidget *typeface = f.child(u"ComboBox1"_s);
    QCOMPARE(typeface->toolTip(), u"右クリック"_s);
    QCOMPARE(typeface->statusTip(), u"右クリックしてPopUpMenuから書体を選択してください"_s);
    QVERIFY(f.child<QLineEdit>(u"ComboBox1"_s)); // free text, no list
    QVERIFY(f.child<QPushButton>(u"Button1"_s)->focusPolicy() != Qt::NoFocus);
}

void tst_TypesettingPanel::lists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("visibleRows"); // 0: not prescribed
    QTest::newRow("size") << u"ComboBox2"_s << kSizes << false << u""_s << 16;
    QTest::newRow("deformation") << u"ComboBox6"_s << kDeformations << true << u"正体"_s << 0;
    QTest::newRow("letter spacing") << u"ComboBox3"_s << kLetterSpacings << false << u""_s << 16;
    QTest::newRow("line spacing") << u"ComboBox4"_s << kLineSpacings << false << u""_s << 16;
    QTest::newRow("same below") << u"ComboBox5"_s << QStringList{u""_s, u"/「[     ]は以下同じ」"_s} << false
                                << u""_s << 0;
}

void tst_TypesettingPanel::lists()
{
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    QFETCH(bool, editable);
    QFETCH(QString, start);
    QFETCH(int, visibleRows);
    Fixture f;
    QComboBox *box = f.list(name);
    QVERIFY(box);
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
    QCOMPARE(shown, entries);
    QCOMPARE(box->isEditable(), editable);
    QCOMPARE(box->currentText(), start);
    // An index of -1 tells nothing picked from an empty entry picked: in the line spacings, index
    // 0 would show the same empty text.
    if (!editable) QCOMPARE(box->currentIndex(), -1); // nothing picked
    // The rows with 0 end here, without opening their list.
    if (!visibleRows) return;
    QCOMPARE(box->maxVisibleItems(), visibleRows);
    // Opened, the list shows that many rows from its first one.
    f.panel->show();
    box->showPopup();
    QAbstractItemView *view = box->view();
    QTRY_VERIFY(view->isVisible());
    // A point one pixel above the lower edge lies in the last row on view: with 16 rows showing
    // from the top, that is row 15. A list scrolled or sized otherwise would have another row
    // there.
    const QPoint bottom(1, view->viewport()->height() - 1);
    QCOMPARE(view->indexAt(bottom).row(), visibleRows - 1);
    box->hidePopup();
}

// Fields as the user leaves them: a typed typeface and deformation, and the entries picked in
// each list in turn (the last one stays).
void tst_TypesettingPanel::compose_data()
{
    QTest::addColumn<QString>("typeface");
    QTest::addColumn<QStringList>("sizes");
    QTest::addColumn<QString>("deformation"); // typed; a null string leaves the start value
    QTest::addColumn<QStringList>("letterSpacings");
    QTest::addColumn<QStringList>("lineSpacings");
    QTest::addColumn<QStringList>("sameBelow");
    QTest::addColumn<QString>("expected");
    QTest::newRow("start values") << u""_s << QStringList() << QString() << QStringList() << QStringList()
                                  << QStringList() << kStartInstruction;
    // The bare 13 becomes 13Q and ベタ gets its label, while the last two entries go in as they are.
    QTest::newRow("every field")
        << u"ゴナB"_s << QStringList{u"13"_s} << u"長体1"_s << QStringList{u"ベタ"_s}
        << QStringList{u"/行送り:20H"_s} << QStringList{u"/「[     ]は以下同じ」"_s}
        << u"書体:ゴナB/級数:13Q/長体1/字送り:ベタ/行送り:20H/「[     ]は以下同じ」"_s;
    // Picking the empty entry afterwards must take the part out again, so the text ends with the
    // letter spacing.
    QTest::newRow("line spacing and same below picked back to empty")
        << u"UM"_s << QStringList{u"100"_s} << QString() << QStringList{u"ツメツメ"_s}
        << QStringList{u"/行送り:20H"_s, u""_s} << QStringList{u"/「[     ]は以下同じ」"_s, u""_s}
        << u"書体:UM/級数:100Q/正体/字送り:ツメツメ"_s;
    // The typed deformation goes in unchanged though the list lacks it, and the second size, 9,
    // replaces the 6.
    QTest::newRow("a deformation not in the list")
        << u""_s << QStringList{u"6"_s, u"9"_s} << u"斜体15度"_s << QStringList{u"100H"_s}
        << QStringList{u"/行送り:ツメ"_s} << QStringList()
        << u"書体:/級数:9Q/斜体15度/字送り:100H/行送り:ツメ"_s;
}

void tst_TypesettingPanel::compose()
{
    QFETCH(QString, typeface);
    QFETCH(QStringList, sizes);
    QFETCH(QString, deformation);
    QFETCH(QStringList, letterSpacings);
    QFETCH(QStringList, lineSpacings);
    QFETCH(QStringList, sameBelow);
    QFETCH(QString, expected);
    Fixture f;
    f.child<QLineEdit>(u"ComboBox1"_s)->insert(typeface);
    for (const QString &s : sizes) QVERIFY2(f.pick(u"ComboBox2"_s, s), qPrintable(s));
    // A null string skips the typing and keeps 正体. Otherwise everything is selected first, so that
    // the insertion replaces the starting value instead of adding to it.
    if (!deformation.isNull()) {
        f.list(u"ComboBox6"_s)->lineEdit()->selectAll();
        f.list(u"ComboBox6"_s)->lineEdit()->insert(deformation);
    }
    for (const QString &s : letterSpacings) QVERIFY2(f.pick(u"ComboBox3"_s, s), qPrintable(s));
    for (const QString &s : lineSpacings) QVERIFY2(f.pick(u"ComboBox4"_s, s), qPrintable(s));
    for (const QString &s : sameBelow) QVERIFY2(f.pick(u"ComboBox5"_s, s), qPrintable(s));
    f.compose();

    Editor &e = f.editor;
    QCOMPARE(f.ran, QStringList{u"Edit2MoveBtnClick"_s});
    QCOMPARE(e.text(), expected);
    QCOMPARE(e.selStart(), e.textLength());
    QCOMPARE(e.selLength(), 0);
    QCOMPARE(colourOf(e, 0, e.textLength()), kRed);
    QCOMPARE(sizeAt(e, 0), 11);
    QCOMPARE(sizeAt(e, e.textLength() - 1), 11);
    // The fields keep their values for the next instruction.
    QCOMPARE(f.panel->fields().typeface, typeface);
}

void tst_TypesettingPanel::selectionIsReplaced()
{
    Fixture f;
    Editor &e = f.editor;
    setText(e, u"前置き選択後ろ"_s);
    // Seven double-byte characters make 14 bytes, and bytes 6 to 9 are 選択. The whole text gets
    // size 20 and the selection blue, so that a format leaking into the instruction would show.
    e.select(0, 14);
    e.setSelFontSize(20);
    e.select(6, 4);
    e.setSelColor(rgb(0, 0, 255));
    f.compose();

    QCOMPARE(e.text(), u"前置き"_s + kStartInstruction + u"後ろ"_s);
    // Nine double-byte characters give 18 and the seven single-byte ones 7.
    const int length = 25; // 書体:/級数:Q/正体/字送り: in code page 932 bytes
    QCOMPARE(e.selStart(), 6 + length);
    QCOMPARE(colourOf(e, 6, length), kRed);
    QCOMPARE(sizeAt(e, 6), 11);
    QCOMPARE(sizeAt(e, 6 + length - 1), 11);
    // The text on both sides keeps its own colour, and the tail its size; the tail now starts at 6
    // + 25 = 31.
    QCOMPARE(colourOf(e, 0, 6), clWindowText);
    QCOMPARE(colourOf(e, 6 + length, 4), clWindowText);
    QCOMPARE(sizeAt(e, 6 + length), 20);
}

void tst_TypesettingPanel::twiceGivesTwoInstructions()
{
    Fixture f;
    f.pick(u"ComboBox2"_s, u"13"_s);
    f.compose();
    // The first instruction leaves the caret behind it and the fields filled, so the second
    // follows directly and is identical.
    f.compose();
    const QString one = u"書体:/級数:13Q/正体/字送り:"_s;
    QCOMPARE(f.editor.text(), one + one);
    QCOMPARE(f.editor.selStart(), f.editor.textLength());
    QCOMPARE(colourOf(f.editor, 0, f.editor.textLength()), kRed);
}

void tst_TypesettingPanel::nextTypedTextIsBlackAndEleven()
{
    Fixture f;
    Editor &e = f.editor;
    setText(e, u"青い段落"_s);
    e.select(0, 8);
    e.setSelColor(rgb(0, 0, 255));
    e.setSelFontSize(20);
    // Byte 4 lies between 青い and 段落, inside blue text of size 20. The x typed later thus has a
    // format on either side that it must not take: red before it, blue after it.
    e.setSelStart(4);
    f.compose();
    QTest::keyClicks(&e, u"x"_s);

    QCOMPARE(e.text(), u"青い"_s + kStartInstruction + u"x段落"_s);
    // The instruction starts at 4 and is 25 bytes long, which puts x at 29 and 段落 at 30.
    const int x = 4 + 25;
    QCOMPARE(colourOf(e, x, 1), kBlack);
    QCOMPARE(sizeAt(e, x), 11);
    QCOMPARE(colourOf(e, 4, 25), kRed);
    QCOMPARE(sizeAt(e, 4), 11);
    QCOMPARE(colourOf(e, x + 1, 4), rgb(0, 0, 255));
    QCOMPARE(sizeAt(e, x + 1), 20);
}

void tst_TypesettingPanel::button1EmptiesOnlyTheTypeface()
{
    Fixture f;
    f.child<QLineEdit>(u"ComboBox1"_s)->insert(u"ゴナB"_s);
    QVERIFY(f.pick(u"ComboBox2"_s, u"13"_s));
    f.list(u"ComboBox6"_s)->setCurrentText(u"平体2"_s);
    QVERIFY(f.pick(u"ComboBox3"_s, u"ベタ"_s));
    QVERIFY(f.pick(u"ComboBox4"_s, u"/行送り:20H"_s));
    QVERIFY(f.pick(u"ComboBox5"_s, u"/「[     ]は以下同じ」"_s));
    QTest::mouseClick(f.child(u"Button1"_s), Qt::LeftButton);

    QCOMPARE(f.ran, QStringList{u"Button1Click"_s});
    const InstructionFields fields = f.panel->fields();
    QCOMPARE(fields.typeface, QString());
    QCOMPARE(fields.size, u"13"_s);
    QCOMPARE(fields.deformation, u"平体2"_s);
    QCOMPARE(fields.letterSpacing, u"ベタ"_s);
    QCOMPARE(fields.lineSpacing, u"/行送り:20H"_s);
    QCOMPARE(fields.sameBelow, u"/「[     ]は以下同じ」"_s);
    // Clearing the typeface composes nothing, so the document stays empty.
    QCOMPARE(f.editor.text(), QString());
}

void tst_TypesettingPanel::enterInAFieldComposes_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("ran");
    const QStringList composed{u"Edit2MoveBtnClick"_s};
    QTest::newRow("typeface, Enter") << u"ComboBox1"_s << int(Qt::Key_Return) << composed;
    // Key_Return is the main Enter key and Key_Enter the keypad's; both have to compose.
    QTest::newRow("size, keypad Enter") << u"ComboBox2"_s << int(Qt::Key_Enter) << composed;
    QTest::newRow("deformation, typed into") << u"ComboBox6"_s << int(Qt::Key_Return) << composed;
    QTest::newRow("same below") << u"ComboBox5"_s << int(Qt::Key_Return) << composed;
    QTest::newRow("the archive name is not an instruction") << u"ArchiveEdit"_s << int(Qt::Key_Return) << QStringList{};
    QTest::newRow("another key") << u"ComboBox1"_s << int(Qt::Key_Space) << QStringList{};
}

void tst_TypesettingPanel::enterInAFieldComposes()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(QStringList, ran);
    Fixture f;
    // A typeface found nowhere else in the document lets its text show whether the instruction
    // went in.
    f.panel->typefaceField()->setText(u"太ゴシック体"_s);
    QTest::keyClick(f.child(field), Qt::Key(key));
    QCOMPARE(f.ran, ran);
    // Composed: the instruction is in the document.
    QCOMPARE(f.editor.text().contains(u"太ゴシック体"_s), !ran.isEmpty());
}

void tst_TypesettingPanel::instructionIsOneUndoStep_data()
{
    // Offsets into abcdef, one byte to a letter: 3 with length 0 is between c and d, and 1 with
    // length 3 covers bcd.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::newRow("at the caret") << 3 << 0;
    QTest::newRow("over a selection, recoloured first") << 1 << 3;
}

void tst_TypesettingPanel::instructionIsOneUndoStep()
{
    QFETCH(int, start);
    QFETCH(int, length);
    Fixture f;
    Editor &e = f.editor;
    setText(e, u"abcdef"_s);
    e.select(0, 6);
    e.setSelFontSize(20);
    // Drops the steps of the preparation, so that the undo stack holds the instruction alone and
    // canUndo must be false after a single undo.
    e.document()->clearUndoRedoStacks();
    e.select(start, length);
    f.compose();
    QVERIFY(e.text().contains(kStartInstruction));

    // One Ctrl+Z has to take back text, colour and size together; were the steps recorded singly,
    // part of the change would remain.
    QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(e.text(), u"abcdef"_s);
    QVERIFY(!e.canUndo());
    QCOMPARE(colourOf(e, 0, 6), clWindowText);
    // This covers the replaced letters too, which must come back with their size of 20.
    for (int i = 0; i < 6; ++i) QCOMPARE(sizeAt(e, i), 20);
}

// Makes the QApplication that widgets need and runs the slots. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_TypesettingPanel)
#include "tst_typesettingpanel.moc"
