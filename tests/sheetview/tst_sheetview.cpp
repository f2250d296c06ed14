// The 原稿用紙 view as a writer uses it: every character in the cell where the sheet printer
// and the count put it, keys and the input method in 縦書き, and the view inside the window
// (the 表示 menu, the shared selection, find, go to line, the position panel).
#include "app/mainform.h"
#include "base/fonts.h"
#include "base/settings.h"
#include "markup/sheetcount.h"
#include "markup/sheetcounter.h"
#include "printing/sheetprinter.h"
#include "richtext/annotations.h"
#include "richtext/editor.h"
#include "richtext/manuscript.h"
#include "textfixtures.h"
#include "scripteddialogs.h"
#include "search/findreplace.h"
#include "sheetview/sheetview.h"
#include "sheetview/viewswitch.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>

using namespace tovi;
using textfixtures::repeated;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(tovi::SheetSize)

namespace {


// Dark pixels inside the middle of a cell: ink of a character, not the light grid.
bool inked(const QImage &image, const QRectF &cell)
{
    const QRect inner = cell.adjusted(cell.width() * 0.12, cell.height() * 0.12, -cell.width() * 0.12,
                                      -cell.height() * 0.12)
                            .toAlignedRect()
                            .intersected(image.rect());
    int dark = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) + qGreen(p) + qBlue(p) < 3 * 128) ++dark;
        }
    return dark >= 2;
}

// Japanese typed as a keyboard with an input method off gives it: one key per character.
void type(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// A page view with its model and a sheet view of it in a window of its own.
struct Views {
    Editor page;
    SheetView sheet{&page};
    Views(const QStringList &paragraphs, bool vertical, SheetSize size = {})
    {
        page.manuscript()->replaceAllText(paragraphs.join(u'\n'));
        page.hide();
        page.setLayoutResting(true);
        sheet.setVertical(vertical);
        sheet.setSheetSize(size);
        sheet.resize(1000, 900);
        sheet.show();
        sheet.setFocus();
        if (!QTest::qWaitForWindowExposed(&sheet)) qWarning("view not exposed");
    }
    QTextDocument *doc() const { return page.manuscript()->document(); }
    int caret() const { return sheet.caretPosition(); }
    void setCaret(int position) { page.manuscript()->setSelection(position, position); }
    QString text() const { return doc()->toPlainText(); }
    // Brings a sheet to the top of the view and paints it.
    QImage showSheet(int sheet)
    {
        QScrollBar *v = this->sheet.verticalScrollBar();
        v->setValue(v->value() + int(this->sheet.cellRect({sheet, 0, 0, false}).top()) - 40);
        return this->sheet.viewport()->grab().toImage();
    }
};

const QColor kTargetBackground(0, 255, 255);
const ImeColors kColors = {{
    {rgb(0, 0, 255), rgb(255, 255, 255), 4},
    {rgb(0, 0, 0), rgb(0, 255, 255), 0},
    {rgb(0, 0, 0), rgb(0, 255, 0), 2},
    {rgb(255, 0, 0), rgb(255, 255, 255), 1},
}};

// A composition whose whole text is the converted target (drawn on the target's background).
QInputMethodEvent composing(const QString &preedit)
{
    QTextCharFormat target;
    target.setBackground(Qt::darkBlue);
    target.setForeground(Qt::white);
    QList<QInputMethodEvent::Attribute> attributes{
        {QInputMethodEvent::TextFormat, 0, int(preedit.size()), target},
        {QInputMethodEvent::Cursor, int(preedit.size()), 1, QVariant()},
    };
    return QInputMethodEvent(preedit, attributes);
}

} // namespace

class tst_SheetView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        installJapaneseFontSubstitutes();
        m_dir.emplace();
        Settings::setStorageFolder(m_dir->path());
    }
    void cleanupTestCase() { Settings::setStorageFolder({}); }

    void cellsAreThePrintersAndTheCounts_data();
    void cellsAreThePrintersAndTheCounts();
    void keysMoveAlongAndAcrossTheColumns();
    void rubyUprightAndEmphasisOnTheSheet();
    void typingUndoAndASelectionTypedOver();
    void compositionShowsInTheCellsAndCommits();
    void inputMethodQueriesForReconversion();
    void mouseClickPlacesTheCaretInItsCell();
    void doubleClickSelectsARunOfOneKind_data();
    void doubleClickSelectsARunOfOneKind();
    void windowSwitchesViewsKeepingOneSelection();
    void findAndGoToLineWorkInTheSheet();
    void aFileOpenedInTheSheet();

private:
    std::optional<QTemporaryDir> m_dir;
};

void tst_SheetView::cellsAreThePrintersAndTheCounts_data()
{
    QTest::addColumn<QStringList>("paragraphs");
    QTest::addColumn<SheetSize>("size");
    QTest::addColumn<bool>("vertical");
    const QString full = repeated(u"永"_s, 400);
    const QStringList cases[] = {
        {full},
        {full + u"字"_s},
        // 。 after the 20th character hangs in the last cell; 」 after it too.
        {repeated(u"言"_s, 20) + u"。次の行"_s, repeated(u"話"_s, 19) + u"す」と"_s},
        // 「 never ends a line: it goes down with the character it opens.
        {repeated(u"前"_s, 19) + u"「台詞」"_s},
        {u"半角AB12と3桁のUSBとHTML5"_s, u"――と……は二字で一組"_s, QString(), u"空の段落の後"_s},
    };
    const char *names[] = {"400 characters, one sheet", "401 characters, two sheets", "hanging 。 and 」",
                           "「 pushed to the next line", "half-width, pairs, empty paragraph"};
    for (int i = 0; i < 5; ++i)
        for (bool vertical : {true, false})
            QTest::addRow("%s, %s", names[i], vertical ? "縦" : "横") << cases[i] << SheetSize{20, 20} << vertical;
    QTest::addRow("20×10 縦") << QStringList{repeated(u"文"_s, 250)} << SheetSize{10, 20} << true;
}

// The view, the sheet printer and the count: the same number of sheets, ink in the same cells
// of each sheet (a hanging mark in its line's last cell in both), and every character's cell
// in the view is one the view has drawn ink in.
void tst_SheetView::cellsAreThePrintersAndTheCounts()
{
    QFETCH(QStringList, paragraphs);
    QFETCH(SheetSize, size);
    QFETCH(bool, vertical);
    Views v(paragraphs, vertical, size);

    SheetCounter counter(v.doc());
    counter.setSize(size);
    SheetPrinter printer;
    const QRectF area(0, 0, 900, 800);
    QVERIFY(printer.layout(*v.doc(), {size, {}, vertical, {}}, area));
    QCOMPARE(v.sheet.sheetLayout().sheets(), counter.sheets());
    QCOMPARE(v.sheet.sheetLayout().sheets(), printer.sheetCount());

    for (int sheet = 0; sheet < printer.sheetCount(); ++sheet) {
        QImage printed(area.size().toSize(), QImage::Format_RGB32);
        printed.fill(Qt::white);
        {
            QPainter p(&printed);
            printer.paintSheet(p, sheet);
        }
        const QImage shown = v.showSheet(sheet);
        int inkedCells = 0;
        for (int line = 0; line < size.rows; ++line)
            for (int column = 0; column < size.columns; ++column) {
                const bool inPrint = inked(printed, printer.cellRect(line, column));
                const bool onScreen = inked(shown, v.sheet.cellRect({sheet, line, column, false}));
                if (inPrint != onScreen)
                    QFAIL(qPrintable(u"sheet %1 line %2 cell %3: printed %4, shown %5"_s.arg(sheet).arg(line).arg(column)
                                         .arg(inPrint).arg(onScreen)));
                inkedCells += onScreen;
            }
        QVERIFY(inkedCells > 0);
        // Each character on this sheet stands where ink was drawn.
        for (QTextBlock b = v.doc()->begin(); b.isValid(); b = b.next()) {
            const QString text = b.text();
            for (int i = 0; i < text.size(); ++i) {
                const int pos = b.position() + i;
                if (v.sheet.sheetLayout().placeOf(pos).sheet != sheet) continue;
                const QRectF r = v.sheet.characterRect(pos);
                QVERIFY2(!r.isEmpty(), qPrintable(text.mid(i, 1)));
                if (text[i] != u'　' && text[i] != u' ')
                    QVERIFY2(inked(shown, r), qPrintable(u"%1 at %2"_s.arg(text[i]).arg(pos)));
            }
        }
    }
}

// In 縦書き: a ruby's ink in the strip right of its base's cells (and not beside the characters
// around it), 2024 as 縦中横 in one cell with 回 in the next, and a 傍点 mark right of each
// character it is set on.
void tst_SheetView::rubyUprightAndEmphasisOnTheSheet()
{
    const QString text = u"この漢字は第2024回の強調"_s;
    Views v({text}, true);
    QTextCursor cursor(v.doc());
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    annotation::Ruby ruby;
    ruby.reading = u"かんじ"_s;
    annotation::applyRuby(cursor, ruby);
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    annotation::setUpright(cursor, true);
    cursor.setPosition(12);
    cursor.setPosition(14, QTextCursor::KeepAnchor);
    annotation::setEmphasis(cursor, annotation::Emphasis::Sesame);
    const QImage shown = v.showSheet(0);
    // The strip right of a cell of the first line.
    auto stripRight = [&](int column) {
        const QRectF c = v.sheet.cellRect({0, 0, column, false});
        return QRectF(c.right(), c.top(), c.width() * SheetGeometry::kGapCells, c.height());
    };
    QVERIFY(inked(shown, stripRight(2)));
    QVERIFY(inked(shown, stripRight(3)));
    QVERIFY(!inked(shown, stripRight(1)));
    QVERIFY(!inked(shown, stripRight(4)));
    // 第, 2024 in one cell, 回, の, 強, 調: cells 5 to 10, and nothing after.
    for (int column = 5; column <= 10; ++column)
        QVERIFY2(inked(shown, v.sheet.cellRect({0, 0, column, false})), qPrintable(QString::number(column)));
    QVERIFY(!inked(shown, v.sheet.cellRect({0, 0, 11, false})));
    QCOMPARE(v.sheet.sheetLayout().placeOf(10), (SheetPlace{0, 0, 7, false}));
    QVERIFY(inked(shown, stripRight(9)));
    QVERIFY(inked(shown, stripRight(10)));
    QVERIFY(!inked(shown, stripRight(8)));
}

void tst_SheetView::keysMoveAlongAndAcrossTheColumns()
{
    // Three columns of the first paragraph, then a short one.
    Views v({repeated(u"あ"_s, 50), u"短い"_s}, true);
    QCOMPARE(v.caret(), 0);
    QTest::keyClick(&v.sheet, Qt::Key_Down);
    QCOMPARE(v.caret(), 1);
    QTest::keyClick(&v.sheet, Qt::Key_Up);
    QCOMPARE(v.caret(), 0);
    // ← is the next column, at the same cell; → back.
    v.setCaret(3);
    QTest::keyClick(&v.sheet, Qt::Key_Left);
    QCOMPARE(v.caret(), 23);
    QTest::keyClick(&v.sheet, Qt::Key_Left);
    QCOMPARE(v.caret(), 43);
    // The short paragraph's column ends before cell 3; the way back keeps to cell 3.
    QTest::keyClick(&v.sheet, Qt::Key_Left);
    QCOMPARE(v.caret(), 51 + 2);
    QTest::keyClick(&v.sheet, Qt::Key_Right);
    QCOMPARE(v.caret(), 43);
    QCOMPARE(v.sheet.caretPlace(), (SheetPlace{0, 2, 3, false}));
    // Home and End: the column's ends; Ctrl with them: the text's.
    QTest::keyClick(&v.sheet, Qt::Key_Home);
    QCOMPARE(v.caret(), 40);
    QTest::keyClick(&v.sheet, Qt::Key_End);
    QCOMPARE(v.caret(), 50);
    QTest::keyClick(&v.sheet, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(v.caret(), v.doc()->characterCount() - 1);
    QTest::keyClick(&v.sheet, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(v.caret(), 0);
    // Shift extends: two characters down the column.
    QTest::keyClick(&v.sheet, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&v.sheet, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(v.page.manuscript()->selection().selectedText(), u"ああ"_s);
    // Page Down: the same place a sheet on, or the text's end.
    QTest::keyClick(&v.sheet, Qt::Key_PageDown);
    QCOMPARE(v.caret(), v.doc()->characterCount() - 1);

    // 横書き: ↓ is the next line.
    v.sheet.setVertical(false);
    v.setCaret(3);
    QTest::keyClick(&v.sheet, Qt::Key_Down);
    QCOMPARE(v.caret(), 23);
    QTest::keyClick(&v.sheet, Qt::Key_Right);
    QCOMPARE(v.caret(), 24);
    QTest::keyClick(&v.sheet, Qt::Key_Up);
    QCOMPARE(v.caret(), 4);
}

void tst_SheetView::typingUndoAndASelectionTypedOver()
{
    Views v({u"吾輩は猫である。"_s}, true);
    v.setCaret(3);
    type(&v.sheet, u"黒い"_s);
    QCOMPARE(v.text(), u"吾輩は黒い猫である。"_s);
    QCOMPARE(v.caret(), 5);
    QTest::keyClick(&v.sheet, Qt::Key_Backspace);
    QTest::keyClick(&v.sheet, Qt::Key_Delete);
    QCOMPARE(v.text(), u"吾輩は黒である。"_s);
    // Enter breaks the paragraph; the column ends and the next paragraph starts a new one.
    QTest::keyClick(&v.sheet, Qt::Key_Return);
    QCOMPARE(v.doc()->blockCount(), 2);
    QCOMPARE(v.sheet.caretPlace(), (SheetPlace{0, 1, 0, false}));
    // A selection typed over.
    v.page.manuscript()->setSelection(0, 2);
    type(&v.sheet, u"我"_s);
    QCOMPARE(v.doc()->firstBlock().text(), u"我は黒"_s);
    // Undo and redo from the keys.
    QTest::keyClick(&v.sheet, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(v.doc()->firstBlock().text(), u"吾輩は黒"_s);
    QTest::keyClick(&v.sheet, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(v.doc()->firstBlock().text(), u"我は黒"_s);
    QVERIFY(v.page.manuscript()->modified());
}

void tst_SheetView::compositionShowsInTheCellsAndCommits()
{
    Views v({repeated(u"本"_s, 30)}, true);
    v.sheet.setImeColors(kColors);
    v.setCaret(18);
    const QRectF caretCell = v.sheet.cellRect(v.sheet.caretPlace());
    QInputMethodEvent preedit = composing(u"かんじへん"_s);
    QApplication::sendEvent(&v.sheet, &preedit);
    // Nothing reaches the text before the commit.
    QCOMPARE(v.text(), repeated(u"本"_s, 30));
    // In the cells from the caret down the column and on into the next, on the target's
    // background: cells 18 and 19 of the first column, 0–2 of the second.
    const QImage shown = v.sheet.viewport()->grab().toImage();
    const QList<SheetPlace> cells{{0, 0, 18, false}, {0, 0, 19, false}, {0, 1, 0, false}, {0, 1, 2, false}};
    for (const SheetPlace &p : cells) {
        const QRectF r = v.sheet.cellRect(p);
        QCOMPARE(QColor(shown.pixel(r.topLeft().toPoint() + QPoint(2, 2))), kTargetBackground);
        QVERIFY(inked(shown, r));
    }
    QVERIFY(QColor(shown.pixel(v.sheet.cellRect({0, 1, 3, false}).topLeft().toPoint() + QPoint(2, 2))) !=
            kTargetBackground);
    // The text after the composition moves on by its five characters: the 本 that stood at
    // cell 18 stands in cell 3 of the next column, the last one in cell 14.
    QCOMPARE(v.sheet.characterRect(18), v.sheet.cellRect({0, 1, 3, false}));
    QVERIFY(inked(shown, v.sheet.cellRect({0, 1, 14, false})));
    QVERIFY(!inked(shown, v.sheet.cellRect({0, 1, 15, false})));
    // The input method's rectangle holds the whole composition, so its window goes beside it.
    const QRect cursor = v.sheet.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint offset = v.sheet.viewport()->pos();
    QVERIFY(cursor.contains(caretCell.center().toPoint() + offset));
    QVERIFY(cursor.contains(v.sheet.cellRect({0, 1, 2, false}).center().toPoint() + offset));
    QVERIFY(cursor.height() >= 2 * caretCell.height());

    QInputMethodEvent commit;
    commit.setCommitString(u"漢字変"_s);
    QApplication::sendEvent(&v.sheet, &commit);
    QCOMPARE(v.text(), repeated(u"本"_s, 18) + u"漢字変"_s + repeated(u"本"_s, 12));
    QCOMPARE(v.caret(), 21);
    // The composition is gone from the cells: cell 2 of the second column shows 本 again, on
    // the sheet's own paper.
    const QImage after = v.sheet.viewport()->grab().toImage();
    QVERIFY(QColor(after.pixel(v.sheet.cellRect({0, 1, 2, false}).topLeft().toPoint() + QPoint(2, 2))) !=
            kTargetBackground);
    // One undo step takes the commit back.
    QTest::keyClick(&v.sheet, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(v.text(), repeated(u"本"_s, 30));

    // A composition over a selection takes its place.
    v.page.manuscript()->setSelection(0, 2);
    QInputMethodEvent over = composing(u"き"_s);
    QApplication::sendEvent(&v.sheet, &over);
    QInputMethodEvent done;
    done.setCommitString(u"木"_s);
    QApplication::sendEvent(&v.sheet, &done);
    QCOMPARE(v.text(), u"木"_s + repeated(u"本"_s, 28));
}

void tst_SheetView::inputMethodQueriesForReconversion()
{
    Views v({u"前の段落"_s, u"今日は晴天なり。"_s}, true);
    QTextCursor c(v.doc());
    // 晴天 selected, the caret after it.
    v.page.manuscript()->setSelection(5 + 3, 5 + 5);
    QCOMPARE(v.sheet.inputMethodQuery(Qt::ImSurroundingText).toString(), u"今日は晴天なり。"_s);
    QCOMPARE(v.sheet.inputMethodQuery(Qt::ImCursorPosition).toInt(), 5);
    QCOMPARE(v.sheet.inputMethodQuery(Qt::ImAnchorPosition).toInt(), 3);
    QCOMPARE(v.sheet.inputMethodQuery(Qt::ImCurrentSelection).toString(), u"晴天"_s);
    QCOMPARE(v.sheet.inputMethodQuery(Qt::ImTextBeforeCursor).toString(), u"今日は晴天"_s);
    QVERIFY(v.sheet.inputMethodQuery(Qt::ImEnabled).toBool());
    // The input method replaces the selection with its conversion.
    QInputMethodEvent reconvert;
    reconvert.setCommitString(u"青天"_s, -2, 2);
    v.page.manuscript()->setSelection(5 + 5, 5 + 5);
    QApplication::sendEvent(&v.sheet, &reconvert);
    QCOMPARE(v.doc()->lastBlock().text(), u"今日は青天なり。"_s);
}

void tst_SheetView::mouseClickPlacesTheCaretInItsCell()
{
    Views v({repeated(u"字"_s, 45)}, true);
    // The upper half of the second column's cell 4: the caret before its character.
    const QRectF cell = v.sheet.cellRect({0, 1, 4, false});
    QTest::mouseClick(v.sheet.viewport(), Qt::LeftButton, {}, (cell.center() - QPointF(0, cell.height() / 4)).toPoint());
    QCOMPARE(v.caret(), 24);
    // The lower half: after it.
    QTest::mouseClick(v.sheet.viewport(), Qt::LeftButton, {}, (cell.center() + QPointF(0, cell.height() / 4)).toPoint());
    QCOMPARE(v.caret(), 25);
    // Shift with a click in the first column selects back to there.
    const QRectF first = v.sheet.cellRect({0, 0, 2, false});
    QTest::mouseClick(v.sheet.viewport(), Qt::LeftButton, Qt::ShiftModifier, first.topLeft().toPoint() + QPoint(3, 3));
    QCOMPARE(v.page.manuscript()->selection().selectionStart(), 2);
    QCOMPARE(v.page.manuscript()->selection().selectionEnd(), 25);
    // A drag from the first column into the third selects what lies between.
    QTest::mousePress(v.sheet.viewport(), Qt::LeftButton, {}, v.sheet.cellRect({0, 0, 5, false}).topLeft().toPoint() + QPoint(3, 2));
    QTest::mouseMove(v.sheet.viewport(), v.sheet.cellRect({0, 2, 1, false}).topLeft().toPoint() + QPoint(3, 2));
    QTest::mouseRelease(v.sheet.viewport(), Qt::LeftButton, {}, v.sheet.cellRect({0, 2, 1, false}).topLeft().toPoint() + QPoint(3, 2));
    QCOMPARE(v.page.manuscript()->selection().anchor(), 5);
    QCOMPARE(v.page.manuscript()->selection().position(), 41);
    // A click past the text's last character puts the caret at its end.
    QTest::mouseClick(v.sheet.viewport(), Qt::LeftButton, {}, v.sheet.cellRect({0, 5, 10, false}).center().toPoint());
    QCOMPARE(v.caret(), 45);
}

// A double click selects the run of one kind of characters under the pointer: kanji,
// hiragana, katakana with its ー, letters and digits; a mark alone.
void tst_SheetView::doubleClickSelectsARunOfOneKind_data()
{
    QTest::addColumn<int>("cell");
    QTest::addColumn<QString>("selected");
    QTest::newRow("kanji") << 1 << u"吾輩"_s;
    QTest::newRow("hiragana") << 2 << u"は"_s;
    QTest::newRow("katakana with ー") << 6 << u"コーヒー"_s;
    QTest::newRow("a cell of two letters") << 7 << u"USB2"_s;
    QTest::newRow("a mark alone") << 9 << u"、"_s;
    QTest::newRow("kanji with 々") << 11 << u"人々"_s;
}

void tst_SheetView::doubleClickSelectsARunOfOneKind()
{
    QFETCH(int, cell);
    QFETCH(QString, selected);
    // Cells 0–11: 吾 輩 は コ ー ヒ ー US B2 、 人 々
    Views v({u"吾輩はコーヒーUSB2、人々"_s}, true);
    QTest::mouseDClick(v.sheet.viewport(), Qt::LeftButton, {}, v.sheet.cellRect({0, 0, cell, false}).center().toPoint());
    QCOMPARE(v.page.manuscript()->selection().selectedText(), selected);
}

void tst_SheetView::windowSwitchesViewsKeepingOneSelection()
{
    ScriptedDialogs dialogs;
    {
        TMainForm form(dialogs);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.editor()->setSelText(u"吾輩は猫である。名前はまだ無い。"_s);
        form.editor()->select(6, 8); // 猫である, in bytes
        QVERIFY(form.editor()->modified());
        form.findChild<QAction *>(u"ViewSheetVertical"_s)->trigger();
        SheetView *sheet = form.views()->sheetView();
        QVERIFY(sheet);
        QCOMPARE(form.findChild<QStackedWidget *>(u"Views"_s)->currentWidget(), sheet);
        QVERIFY(form.findChild<QAction *>(u"ViewSheetVertical"_s)->isChecked());
        QVERIFY(!form.findChild<QAction *>(u"ViewPage"_s)->isChecked());
        QCOMPARE(sheet->accessibleName(), u"原稿用紙"_s);
        QVERIFY(sheet->hasFocus());
        QCOMPARE(form.editor()->selText(), u"猫である"_s);
        QVERIFY(form.editor()->layoutResting());
        // The position panel tells the sheet, line and cell.
        QCOMPARE(form.statusPanel(0)->text(), u"1枚 1行 8字"_s);
        // Typing over the selection in the sheet; the page view, shown again, has it.
        type(sheet, u"犬"_s);
        QCOMPARE(form.statusPanel(0)->text(), u"1枚 1行 5字"_s);
        // Enter keeps the paragraph's indentation, as in the page view; Tab is typed.
        form.editor()->select(0, 0);
        QTest::keyClick(sheet, Qt::Key_Tab);
        QTest::keyClick(sheet, Qt::Key_End);
        QTest::keyClick(sheet, Qt::Key_Return);
        QCOMPARE(form.editor()->manuscript()->document()->toPlainText(), u"\t吾輩は犬。名前はまだ無い。\n\t"_s);
        QVERIFY(sheet->hasFocus());
        QTest::keyClick(sheet, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(sheet, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form.editor()->manuscript()->document()->toPlainText(), u"吾輩は犬。名前はまだ無い。"_s);
        // Editing commands of the window act on the shared selection from this view.
        form.editor()->select(0, 4);
        form.findChild<QAbstractButton *>(u"BoldButton"_s)->click();
        form.findChild<QAction *>(u"ViewPage"_s)->trigger();
        QVERIFY(!form.editor()->layoutResting());
        QVERIFY(form.editor()->document()->pageSize().width() > 0);
        QCOMPARE(form.editor()->manuscript()->document()->toPlainText(), u"吾輩は犬。名前はまだ無い。"_s);
        QVERIFY(form.editor()->textCursor().charFormat().fontWeight() >= QFont::Bold);
        QCOMPARE(form.editor()->selText(), u"吾輩"_s);
        QVERIFY(form.editor()->hasFocus());
        QCOMPARE(form.editor()->lineCount(), 1);
        form.findChild<QAction *>(u"ViewSheetHorizontal"_s)->trigger();
        QVERIFY(!sheet->vertical());
        // The count's sheet size is the view's.
        form.findChild<SheetCount *>()->setSize({10, 20});
        QVERIFY(sheet->sheetLayout().size() == (SheetSize{10, 20}));
        QCOMPARE(form.statusPanel(0)->text(), u"1枚 1行 3字"_s);
        form.findChild<SheetCount *>()->setSize({20, 20});
        QTest::keyClick(sheet, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(sheet->zoom() > 1.0);
        form.editor()->setModified(false);
    }
    // The view and the zoom come back in the next window.
    TMainForm again(dialogs);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QVERIFY(again.views()->sheetView());
    QVERIFY(!again.views()->sheetView()->vertical());
    QVERIFY(again.views()->sheetView()->zoom() > 1.0);
    again.findChild<QAction *>(u"ViewPage"_s)->trigger();
}

void tst_SheetView::findAndGoToLineWorkInTheSheet()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.resize(700, 500);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Four sheets of text, the word on the last one.
    form.editor()->setSelText(repeated(u"あ"_s, 1300) + u"目当て"_s + repeated(u"い"_s, 30));
    form.editor()->setSelStart(0);
    form.findChild<QAction *>(u"ViewSheetVertical"_s)->trigger();
    SheetView *sheet = form.views()->sheetView();
    QCOMPARE(sheet->visibleSheets().first, 0);
    form.search()->SearchText = u"目当て"_s;
    QTest::keyClick(sheet, Qt::Key_F3);
    QCOMPARE(form.editor()->selText(), u"目当て"_s);
    // Found and scrolled to: 1300 characters are 65 lines, the word on line 66, sheet 4.
    QCOMPARE(sheet->caretPlace().sheet, 3);
    const QRectF caret = sheet->caretRect();
    QVERIFY(sheet->viewport()->rect().contains(caret.toRect()));
    // Go to line: a line is a sheet line here.
    dialogs.enterText(u"21"_s);
    form.runHandler(u"GoLineClick"_s);
    QCOMPARE(sheet->caretPlace(), (SheetPlace{1, 0, 0, false}));
    QCOMPARE(sheet->caretPosition(), 400);
    QCOMPARE(form.statusPanel(0)->text(), u"2枚 1行 1字"_s);
    form.editor()->setModified(false);
    form.findChild<QAction *>(u"ViewPage"_s)->trigger();
}

// Open replaces the text under the sheet view: the new text's sheets, from the top.
void tst_SheetView::aFileOpenedInTheSheet()
{
    const QString path = m_dir->filePath(u"原稿.txt"_s);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write((repeated(u"開"_s, 450) + u"\n終わり"_s).toUtf8());
    }
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.findChild<QAction *>(u"ViewSheetVertical"_s)->trigger();
    SheetView *sheet = form.views()->sheetView();
    QTest::keyClick(sheet, Qt::Key_End, Qt::ControlModifier);
    dialogs.chooseFile(path);
    form.runHandler(u"FileOpen"_s);
    QCOMPARE(form.editor()->manuscript()->document()->blockCount(), 2);
    QCOMPARE(sheet->sheetLayout().sheets(), 2);
    QCOMPARE(sheet->caretPosition(), 0);
    QCOMPARE(sheet->visibleSheets().first, 0);
    QCOMPARE(form.statusPanel(0)->text(), u"1枚 1行 1字"_s);
    // The last paragraph starts the 24th line: the second sheet's fourth.
    QCOMPARE(sheet->sheetLayout().placeOf(451), (SheetPlace{1, 3, 0, false}));
    QVERIFY(sheet->hasFocus());

    // A file dropped on the sheet opens as one dropped on the page.
    form.editor()->setSelText(u"変更"_s);
    const QString other = m_dir->filePath(u"別稿.txt"_s);
    {
        QFile f(other);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(u"別の原稿"_s.toUtf8());
    }
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(other)});
    dialogs.answer(Answer::No); // do not save the changes
    const qsizetype asked = dialogs.prompts().size();
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(sheet->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(sheet->viewport(), &drop);
    QCOMPARE(form.editor()->manuscript()->document()->toPlainText(), u"別の原稿"_s);
    QCOMPARE(dialogs.prompts().size(), asked + 1); // the question about the changes
    form.findChild<QAction *>(u"ViewPage"_s)->trigger();
}

QTEST_MAIN(tst_SheetView)
#include "tst_sheetview.moc"
