// The instructions and grids of a manuscript as the typesetting panel and the grid commands put
// them in, listed in order and kept up to date through edits and undo, and the side panel that
// shows them.
#include "accessiblenames.h"
#include "base/color.h"
#include "markup/grids.h"
#include "markup/instructionlist.h"
#include "markup/instructionpanel.h"
#include "markup/typesettingpanel.h"
#include "richtext/editor.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

// The names differ in every character that matters, so an item listed with the wrong instruction
// shows up when the whole texts are compared.
const QString kFaceA = u"ゴナB"_s;
const QString kFaceB = u"見出ミンMA31"_s;
const QString kFaceC = u"中ゴシックBBB"_s;
// The text the panel composes when only the typeface field is filled: nothing stands before Q or
// after 字送り:. The tests compare whole item texts with it, so it has to match the panel's wording
// character for character. For kFaceA it is 3 + 3 + 13 = 19 characters long.
QString instruction(const QString &face)
{
    return u"書体:"_s + face + u"/級数:Q/正体/字送り:"_s;
}

QString gridRows(int rows, int columns)
{
    // gridText separates its rows with \r\n, while an item's text has a single \n for a paragraph
    // break. Without the conversion no grid of more than one row would compare equal.
    return gridText(rows, columns).replace(u"\r\n"_s, u"\n"_s);
}

// An editor with the typesetting panel and the grid commands, as the window has them.
struct Fixture {
    Editor editor;
    QMenu endMenu;
    QMenu caretMenu;
    TypesettingPanel *panel = nullptr;
    // Declared after the editor and the two menus because it takes their addresses. Members are
    // built in the order of declaration and destroyed in reverse, so the three exist for as long
    // as the commands do.
    ManuscriptGrids grids{{&editor, &endMenu, &caretMenu}, [](const QString &) {}};
    QTextDocument *doc = editor.document();

    Fixture()
    {
        panel = new TypesettingPanel(&editor, [](const QString &) {});
    }
    // A destructor's body runs before the members are destroyed, so the panel goes while the
    // editor it was given still exists.
    ~Fixture() { delete panel; }

    void type(const QString &text) { editor.setSelText(text); }
    // Inserts at the caret through the panel's own button handler. The size and the other settings
    // are left alone, which is why instruction() has nothing but the typeface filled in.
    void compose(const QString &face)
    {
        panel->typefaceField()->setText(face);
        panel->Edit2MoveBtnClick();
    }
    // The caret at a document position.
    void caretAt(int position) { editor.manuscript()->setSelection(position, position); }
    // setSelection takes two end positions, not a start and a length. Document positions count a
    // paragraph break as one, even where the text was typed with \r\n.
    void select(int position, int length) { editor.manuscript()->setSelection(position, position + length); }

    // まえがき
    // [A]第一章　吾輩は猫である。名前はまだ無い。どこで生れたか
    // 本文[B]見出し[C]次
    // a 5×16 grid on lines 4–8
    // 後書き
    // a 5×20 grid appended at the end, on lines 10–14
    void build()
    {
        // The positions used in the tests follow from these texts. まえがき and its break take 0 to 4,
        // the first instruction 5 to 23, then 27 characters and a break lead to paragraph 3 at 52,
        // and after 本文 the second instruction starts at 54. A changed text here shifts them all.
        type(u"まえがき\r\n"_s);
        compose(kFaceA);
        type(u"第一章　吾輩は猫である。名前はまだ無い。どこで生れたか\r\n本文"_s);
        compose(kFaceB);
        type(u"見出し"_s);
        compose(kFaceC);
        type(u"次\r\n"_s);
        grids.insertAtCaret(5, 16);
        // Black has to be set before typing goes on, since the list goes by colour: 後書き in the
        // blue of a grid would not be plain text.
        editor.setSelColor(rgb(0, 0, 0));
        type(u"\r\n後書き"_s);
        grids.appendAtEnd(5, 20);
    }
};

// What a test expects of one item. Lines count from 1, and following is empty where nothing stands
// behind the item in its paragraph, as with a grid whose last row ends the line.
struct Expected {
    InstructionItem::Kind kind;
    int line;
    QString text;
    QString following;
};

// The text following an item stops at the next item, at the end of the paragraph or after 20
// characters. The first instruction shows the last case: 27 characters stand behind it, and 4 + 8
// + 8 = 20 of them are kept. 見出し is cut short by the instruction after it.
QList<Expected> builtItems()
{
    using I = InstructionItem;
    return {
        {I::Instruction, 2, instruction(kFaceA), u"第一章　吾輩は猫である。名前はまだ無い。"_s},
        {I::Instruction, 3, instruction(kFaceB), u"見出し"_s},
        {I::Instruction, 3, instruction(kFaceC), u"次"_s},
        {I::Grid, 4, gridRows(5, 16), QString()},
        {I::Grid, 10, gridRows(5, 20), QString()},
    };
}

// The document's own characters at an item's place, breaks as "\n".
QString textAt(const QTextDocument *doc, const InstructionItem &item)
{
    // QTextCursor wants a document it may change, hence the cast; the cursor here only selects and
    // reads. selectedText() gives paragraph breaks as U+2029, which become \n to match the item
    // texts.
    QTextCursor c(const_cast<QTextDocument *>(doc));
    c.setPosition(item.position);
    c.setPosition(item.position + item.length, QTextCursor::KeepAnchor);
    return c.selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

// What a list kept through edits must hold: what a fresh scan finds, every item where its text is.
bool agreesWithScan(const InstructionList &list, const QTextDocument *doc, QString *why)
{
    // The list updates itself edit by edit, whereas scan() reads the whole document anew. Equality
    // of the two shows that no edit left a stale position, line or text behind.
    const std::vector<InstructionItem> fresh = InstructionList::scan(*doc);
    if (list.items() != fresh) {
        *why = u"kept %1 items, a scan finds %2"_s.arg(list.count()).arg(fresh.size());
        // Only the first difference is reported, as one missed shift usually makes all later items
        // differ too. If one list is merely longer, the loop finds nothing and the two counts are
        // the whole message.
        for (size_t i = 0; i < std::min(fresh.size(), list.items().size()); ++i) {
            const InstructionItem &a = list.items()[i], &b = fresh[i];
            if (a == b) continue;
            *why +=
                u"; first difference at %1: %2+%3 line %4 「%5」 before 「%6」, a scan: %7+%8 line %9 「%10」 before 「%11」"_s
                    .arg(i)
                    .arg(a.position)
                    .arg(a.length)
                    .arg(a.line)
                    .arg(a.text, a.following)
                    .arg(b.position)
                    .arg(b.length)
                    .arg(b.line)
                    .arg(b.text, b.following);
            break;
        }
        return false;
    }
    // A second check against the document itself, so that a mistake shared by the list and the
    // scan is noticed as well. Block numbers start at 0 and item lines at 1.
    for (const InstructionItem &item : fresh) {
        if (textAt(doc, item) != item.text || doc->findBlock(item.position).blockNumber() + 1 != item.line) {
            *why = u"item at %1 is not where its text is"_s.arg(item.position);
            return false;
        }
    }
    return true;
}

// One value for each row of edits_data(). The first switch in edits() carries the edit out and the
// second checks its particulars; a value without a case there falls to the default branch.
enum class Edit {
    InsertInstruction,
    DeleteInstructionText,
    TypeBeforeInstruction,
    TypeInPlainText,
    TypeAfterEverything,
    BreakLineBefore,
    JoinLines,
    UndoInstruction,
    ColourTextBetweenRed,
    TypeInsideInstruction,
    DeleteGridRowBreak,
    DeleteWholeDocument,
    ClearAll,
    Refill,
};

} // namespace

// Lets Edit be a column type for addColumn and QFETCH. The macro has to stand at global scope,
// outside the unnamed namespace, and before the first use of the type in a test.
Q_DECLARE_METATYPE(Edit)

class tst_InstructionList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsInDocumentOrder();
    void runsAcrossFormatsAreOne();
    void gridsOneUnderTheOtherStayTwo();
    void otherColoursAreText();
    void edits_data();
    void edits();
    void randomEditsAgreeWithAScan();
    void panelRows();
    void panelFollowsTheListRowByRow();
    void panelRequestsSelection();
    void panelShowsSheetPlaces();
    void panelNamesItsControls();
};

void tst_InstructionList::listsInDocumentOrder()
{
    Fixture f;
    f.build();
    const InstructionList list(f.doc);
    const QList<Expected> expected = builtItems();
    QCOMPARE(list.count(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const InstructionItem &item = list.items()[size_t(i)];
        QCOMPARE(item.kind, expected[i].kind);
        QCOMPARE(item.line, expected[i].line);
        QCOMPARE(item.text, expected[i].text);
        QCOMPARE(item.following, expected[i].following);
        QCOMPARE(textAt(f.doc, item), item.text);
    }
    // The first instruction starts its paragraph, right after "まえがき" and its break.
    QCOMPARE(list.items()[0].position, 5);
    // 80 cells and the 4 breaks between the 5 rows, each break counting as one position: 84.
    QCOMPARE(list.items()[3].length, 5 * 16 + 4);
    QCOMPARE(itemContent(list.items()[3]), u"5行×16字"_s);
    QCOMPARE(itemContent(list.items()[4]), u"5行×20字"_s);
    QCOMPARE(itemKindName(list.items()[0]), u"指定"_s);
    QCOMPARE(itemKindName(list.items()[4]), u"原稿用紙"_s);
}

// QTextDocument splits text into fragments wherever the character format changes. The list has to
// join neighbouring red fragments whatever their weight or size, or this one instruction would
// appear as three items.
void tst_InstructionList::runsAcrossFormatsAreOne()
{
    Fixture f;
    f.type(u"前"_s);
    f.compose(kFaceA);
    f.type(u"後"_s);
    // A part of the instruction in bold and larger splits its run into three fragments.
    f.select(5, 4);
    f.editor.setSelStyle(FontStyle::Bold);
    f.editor.setSelFontSize(16);
    const InstructionList list(f.doc);
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.items()[0].position, 1);
    QCOMPARE(list.items()[0].text, instruction(kFaceA));
    QCOMPARE(list.items()[0].following, u"後"_s);
}

void tst_InstructionList::gridsOneUnderTheOtherStayTwo()
{
    Fixture f;
    f.grids.appendAtEnd(5, 16);
    f.grids.appendAtEnd(10, 18);
    const InstructionList list(f.doc);
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.items()[0].text, gridRows(5, 16));
    QCOMPARE(list.items()[0].line, 1);
    QCOMPARE(list.items()[1].text, gridRows(10, 18));
    QCOMPARE(list.items()[1].line, 6);
}

// The colour has to match exactly: a red of 254 and a dark blue are plain text. The blue 青 is
// listed as a grid although it holds no cells, so the kind comes from the colour and not from the
// characters.
void tst_InstructionList::otherColoursAreText()
{
    Fixture f;
    f.editor.setSelColor(rgb(254, 0, 0));
    f.type(u"ほぼ赤"_s);
    f.editor.setSelColor(rgb(0, 0, 128));
    f.type(u"紺"_s);
    f.editor.setSelColor(rgb(0, 0, 255));
    f.type(u"青"_s);
    const InstructionList list(f.doc);
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.items()[0].kind, InstructionItem::Grid);
    QCOMPARE(list.items()[0].text, u"青"_s);
}

void tst_InstructionList::edits_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("count");     // items after the edit
    QTest::addColumn<int>("firstLine"); // the line of the first item after it
    QTest::addColumn<int>("moved");     // how far the first item moved
    QTest::addColumn<bool>("signals");  // whether the list reports a change
    QTest::newRow("inserting an instruction adds its item") << Edit::InsertInstruction << 6 << 2 << 0 << true;
    QTest::newRow("deleting an instruction's text removes it")
        << Edit::DeleteInstructionText << 4 << 2 << 0 << true;
    QTest::newRow("typing before an instruction moves it")
        << Edit::TypeBeforeInstruction << 5 << 2 << 2 << true;
    QTest::newRow("typing in plain text keeps the items") << Edit::TypeInPlainText << 5 << 2 << 1 << true;
    QTest::newRow("a line after everything changes nothing")
        << Edit::TypeAfterEverything << 5 << 2 << 0 << false;
    QTest::newRow("a line break before moves the lines") << Edit::BreakLineBefore << 5 << 3 << 1 << true;
    QTest::newRow("joining lines moves the lines back") << Edit::JoinLines << 5 << 1 << -1 << true;
    QTest::newRow("undo takes an inserted instruction away") << Edit::UndoInstruction << 5 << 2 << 0 << true;
    QTest::newRow("red text between two instructions joins them")
        << Edit::ColourTextBetweenRed << 4 << 2 << 0 << true;
    QTest::newRow("black text inside an instruction splits it")
        << Edit::TypeInsideInstruction << 6 << 2 << 0 << true;
    QTest::newRow("a grid without a row break is still one")
        << Edit::DeleteGridRowBreak << 5 << 2 << 0 << true;
    QTest::newRow("deleting everything empties the list") << Edit::DeleteWholeDocument << 0 << 0 << 0 << true;
    QTest::newRow("clearing the document empties the list") << Edit::ClearAll << 0 << 0 << 0 << true;
    // The old first item stood at position 5 and the new one stands at 0, hence -5.
    QTest::newRow("a new text in place of the old one is listed") << Edit::Refill << 1 << 1 << -5 << true;
}

void tst_InstructionList::edits()
{
    QFETCH(Edit, edit);
    QFETCH(int, count);
    QFETCH(int, firstLine);
    QFETCH(int, moved);
    QFETCH(bool, signals);
    Fixture f;
    f.build();
    InstructionList list(f.doc);
    // A copy taken before the edit, because the list changes its own items as the document
    // changes. The edits below and the checks after them take their positions from it.
    const std::vector<InstructionItem> before = list.items();
    const InstructionItem b = before[1];
    QSignalSpy changed(&list, &InstructionList::changed);
    switch (edit) {
    case Edit::InsertInstruction:
        // At the start of "後書き".
        f.caretAt(f.doc->findBlockByNumber(8).position());
        f.compose(u"太ゴB101"_s);
        break;
    case Edit::DeleteInstructionText:
        f.select(b.position, b.length);
        f.editor.clearSelection();
        break;
    case Edit::TypeBeforeInstruction:
        f.caretAt(before[0].position);
        f.editor.setSelColor(rgb(0, 0, 0));
        f.type(u"あい"_s);
        break;
    case Edit::TypeInPlainText:
        f.caretAt(2);
        f.type(u"の"_s);
        break;
    case Edit::TypeAfterEverything:
        // characterCount() includes the final paragraph separator, so the last place a caret can
        // take is one less.
        f.caretAt(f.doc->characterCount() - 1);
        f.editor.setSelColor(rgb(0, 0, 0));
        f.type(u"\r\n。"_s);
        break;
    case Edit::BreakLineBefore:
        f.caretAt(0);
        f.type(u"\r\n"_s);
        break;
    case Edit::JoinLines:
        f.select(4, 1);
        f.editor.clearSelection();
        break;
    case Edit::UndoInstruction:
        f.caretAt(f.doc->findBlockByNumber(8).position());
        f.compose(u"太ゴB101"_s);
        // Makes sure the instruction really was listed before the undo; otherwise the comparison
        // with the old items would pass without anything having happened.
        QCOMPARE(list.count(), 6);
        f.editor.undo();
        break;
    case Edit::ColourTextBetweenRed:
        // The three characters of 見出し, which fill the gap between the second and the third
        // instruction completely.
        f.select(b.position + b.length, 3);
        f.editor.setSelColor(kInstructionColor);
        break;
    case Edit::TypeInsideInstruction:
        f.caretAt(before[0].position + 3);
        f.editor.setSelColor(rgb(0, 0, 0));
        f.type(u"黒"_s);
        break;
    case Edit::DeleteGridRowBreak:
        // Each row has 16 cells, so the break after the first row is 16 positions past the start
        // of the grid.
        f.select(before[3].position + 16, 1);
        f.editor.clearSelection();
        break;
    case Edit::DeleteWholeDocument:
        f.select(0, f.doc->characterCount() - 1);
        f.editor.clearSelection();
        break;
    case Edit::ClearAll:
        f.editor.clearAll();
        break;
    case Edit::Refill:
        // As a file is loaded: the document refilled in one edit, without undo.
        f.editor.manuscript()->replaceDocument([](QTextDocument *doc) {
            doc->clear();
            QTextCharFormat red;
            red.setForeground(QColor(255, 0, 0));
            QTextCursor c(doc);
            c.insertText(instruction(kFaceB), red);
            c.insertText(u"見出し"_s, QTextCharFormat());
        });
        break;
    }
    QString why;
    // No events are processed between the edit and this check, so the list has to be up to date as
    // soon as the edit returns.
    QVERIFY2(agreesWithScan(list, f.doc, &why), qPrintable(why));
    QCOMPARE(list.count(), count);
    // An empty list has no first item to look at; the line and shift columns of such rows are mere
    // fillers.
    if (count > 0) {
        QCOMPARE(list.items()[0].line, firstLine);
        QCOMPARE(list.items()[0].position, before[0].position + moved);
    }
    // The spy also counts what happened on the way, so in the undo case the insertion alone
    // already makes it non-empty.
    QCOMPARE(!changed.isEmpty(), signals);

    switch (edit) {
    case Edit::InsertInstruction:
        QCOMPARE(list.items()[4].text, instruction(u"太ゴB101"_s));
        QCOMPARE(list.items()[4].line, 9);
        QCOMPARE(list.items()[4].following, u"後書き"_s);
        break;
    case Edit::DeleteInstructionText:
        QCOMPARE(list.items()[1].text, instruction(kFaceC));
        QCOMPARE(list.items()[0].following, before[0].following);
        break;
    case Edit::UndoInstruction:
        QVERIFY(list.items() == before);
        break;
    case Edit::ColourTextBetweenRed:
        // With the gap coloured red, three red runs touch and become one item that takes in the
        // former plain text.
        QCOMPARE(list.items()[1].text, instruction(kFaceB) + u"見出し"_s + instruction(kFaceC));
        QCOMPARE(list.items()[1].following, u"次"_s);
        break;
    case Edit::TypeInsideInstruction:
        QCOMPARE(list.items()[0].text, u"書体:"_s);
        QCOMPARE(list.items()[0].following, u"黒"_s);
        // The split falls after 書体:, three characters in, so the second part is the rest of the
        // instruction from index 3.
        QCOMPARE(list.items()[1].text, instruction(kFaceA).mid(3));
        break;
    case Edit::DeleteGridRowBreak:
        QCOMPARE(list.items()[3].length, before[3].length - 1);
        // Removing the break joins the first two rows into one of 16 + 16 = 32 cells. Four lines
        // are left, and the size shown is read from the text as it now stands.
        QCOMPARE(itemContent(list.items()[3]), u"4行×32字"_s);
        break;
    // The comparison runs only if the number of items is unchanged, so the rows that empty or
    // refill the document pass through without indexing a list that has become shorter.
    default:
        // The texts stay; only the places may move.
        for (size_t i = 0; i < before.size() && count == int(before.size()); ++i) {
            QCOMPARE(list.items()[i].text, before[i].text);
            QCOMPARE(list.items()[i].following, before[i].following);
        }
        break;
    }
}

void tst_InstructionList::randomEditsAgreeWithAScan()
{
    QTextDocument doc;
    InstructionList list(&doc);
    // A fixed seed makes a failing step come up again when the same program is run once more.
    QRandomGenerator random(20270103);
    QTextCharFormat red, blue, black;
    red.setForeground(QColor(255, 0, 0));
    blue.setForeground(QColor(0, 0, 255));
    black.setForeground(QColor(0, 0, 0));
    // The bounds passed to random.bounded() below repeat the sizes of these two arrays, 6 and 3,
    // and have to change with them. Pieces and colours are drawn separately, so grids also come
    // out red and instructions black.
    const QString pieces[] = {u"本文"_s, instruction(kFaceA), gridText(2, 5), u"\n"_s, u"■"_s, u"□□"_s};
    const QTextCharFormat *formats[] = {&black, &red, &blue};
    for (int step = 0; step < 600; ++step) {
        QTextCursor c(&doc);
        const int end = doc.characterCount() - 1;
        c.setPosition(int(random.bounded(end + 1)));
        switch (random.bounded(5)) {
        // Two of the five draws insert, so the document tends to grow despite the deletions and
        // undos.
        case 0:
        case 1:
            c.insertText(pieces[random.bounded(6)], *formats[random.bounded(3)]);
            break;
        case 2:
            // The end is clamped because a cursor cannot be set beyond the last position. A length
            // of 0 is possible and leaves nothing to remove.
            c.setPosition(std::min(end, c.position() + int(random.bounded(12))), QTextCursor::KeepAnchor);
            c.removeSelectedText();
            break;
        case 3:
            c.setPosition(std::min(end, c.position() + int(random.bounded(8))), QTextCursor::KeepAnchor);
            c.mergeCharFormat(*formats[random.bounded(3)]);
            break;
        case 4:
            doc.undo();
            break;
        }
        QString why;
        QVERIFY2(agreesWithScan(list, &doc, &why), qPrintable(u"step %1: "_s.arg(step) + why));
    }
    // Guards against a run that passes only because the document ended up nearly empty.
    QVERIFY(list.count() > 5);
}

void tst_InstructionList::panelRows()
{
    Fixture f;
    f.build();
    InstructionList list(f.doc);
    InstructionPanel panel(&list);
    const QAbstractItemModel *model = panel.view()->model();
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->columnCount(), 4);
    const QStringList headings = {u"種類"_s, u"行"_s, u"内容"_s, u"対象"_s};
    for (int column = 0; column < 4; ++column)
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), headings[column]);
    const auto cell = [&](int row, int column) { return model->index(row, column).data().toString(); };
    const QList<Expected> expected = builtItems();
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(cell(row, 0), expected[row].kind == InstructionItem::Grid ? u"原稿用紙"_s : u"指定"_s);
        QCOMPARE(cell(row, 1), QString::number(expected[row].line));
        QCOMPARE(cell(row, 3), expected[row].following);
    }
    // An instruction is shown by its own text, a grid by its size instead of its rows of cells.
    QCOMPARE(cell(0, 2), instruction(kFaceA));
    QCOMPARE(cell(3, 2), u"5行×16字"_s);
    QCOMPARE(panel.countLabel()->text(), u"5 件"_s);
    QAccessibleInterface *count = QAccessible::queryAccessibleInterface(panel.countLabel());
    QCOMPARE(count->text(QAccessible::Name), u"件数 5 件"_s);
}

void tst_InstructionList::panelFollowsTheListRowByRow()
{
    Fixture f;
    f.build();
    InstructionList list(f.doc);
    InstructionPanel panel(&list);
    const QAbstractItemModel *model = panel.view()->model();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);

    f.caretAt(f.doc->findBlockByNumber(8).position());
    f.compose(u"太ゴB101"_s);
    // The rows follow a moment later, by themselves.
    QCOMPARE(model->rowCount(), 5);
    // The panel gathers changes and updates from the event loop. The row count just before is
    // still 5, and only waiting here lets the sixth row appear.
    QTRY_COMPARE(model->rowCount(), 6);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0][1].toInt(), 4);
    QCOMPARE(inserted[0][2].toInt(), 4);
    QCOMPARE(model->index(4, 2).data().toString(), instruction(u"太ゴB101"_s));
    QCOMPARE(model->index(5, 1).data().toString(), u"10"_s);
    QCOMPARE(panel.countLabel()->text(), u"6 件"_s);

    // A line break before everything renumbers every row and replaces none.
    f.caretAt(0);
    f.type(u"\r\n"_s);
    // refresh() brings the rows up to date at once, so the checks need not wait for the event
    // loop.
    panel.refresh();
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(model->index(0, 1).data().toString(), u"3"_s);
    QCOMPARE(model->index(5, 1).data().toString(), u"11"_s);

    // The first undo takes back the line break, the second the instruction. Together they must
    // cost the model a single removed row.
    f.editor.undo();
    f.editor.undo();
    panel.refresh();
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(removed.size(), 1);
    // A reset would make the view drop its selection and current row, so the model has to report
    // single rows instead.
    QCOMPARE(reset.size(), 0);
    QCOMPARE(model->index(4, 1).data().toString(), u"10"_s);
}

void tst_InstructionList::panelRequestsSelection()
{
    Fixture f;
    f.build();
    InstructionList list(f.doc);
    InstructionPanel panel(&list);
    panel.resize(480, 300);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy requested(&panel, &InstructionPanel::selectRequested);
    QTableView *view = panel.view();
    const InstructionItem b = list.items()[1];
    // The rectangle of a cell is known only once the view is laid out, which is why the panel is
    // shown and exposed first.
    const QPoint at = view->visualRect(view->model()->index(1, 2)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    // A click and a double click on the same row together make one request, not two.
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested[0][0].toInt(), b.position);
    QCOMPARE(requested[0][1].toInt(), b.length);

    // Enter on the current row, here the first grid.
    view->setFocus();
    view->setCurrentIndex(view->model()->index(3, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(requested.size(), 2);
    QCOMPARE(requested[1][0].toInt(), list.items()[3].position);
    QCOMPARE(requested[1][1].toInt(), list.items()[3].length);
}

void tst_InstructionList::panelShowsSheetPlaces()
{
    Fixture f;
    f.build();
    InstructionList list(f.doc);
    InstructionPanel panel(&list);
    const int gridStart = list.items()[3].position;
    // Stands in for the page layout: places from the first grid on get sheet 2 and a line counted
    // from 5, earlier ones have none. The grid's own start gives 0 + 5, shown as 2 枚目 5 行, while
    // the first instruction falls back to its line in the document.
    panel.setSheetPlace([gridStart](int position) -> std::optional<std::pair<int, int>> {
        if (position >= gridStart) return std::pair{2, position - gridStart + 5};
        return std::nullopt;
    });
    const QAbstractItemModel *model = panel.view()->model();
    QCOMPARE(model->index(0, 1).data().toString(), u"2"_s);
    QCOMPARE(model->index(3, 1).data().toString(), u"2 枚目 5 行"_s);
}

void tst_InstructionList::panelNamesItsControls()
{
    Fixture f;
    f.build();
    InstructionList list(f.doc);
    InstructionPanel panel(&list);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.objectName(), u"InstructionPanel"_s);
    QCOMPARE(panel.accessibleName(), u"指定一覧"_s);
    // The helper returns the controls that lack an accessible name, so an empty list means that
    // each one it looks at has one.
    QCOMPARE(testing::unnamedControls(&panel), QStringList());
    QVERIFY(!panel.view()->accessibleName().isEmpty());
}

QTEST_MAIN(tst_InstructionList)
#include "tst_instructionlist.moc"
