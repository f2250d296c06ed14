/*
 * Drives the main window the way a user does, with clicks, menu actions and keys, and checks what
 * the typesetting panel and the grid items do to the layout, the text and the undo history.
 * Widgets and actions are looked up by object name, so those names are part of what is tested.
 * Most tests build a shown window of fixed size, act on it and then read the editor back;
 * gridItems() needs only the form, unshown. Settings go to a temporary folder that is set up
 * before each test and removed after it.
 */
#include "app/mainform.h"
#include "base/fonts.h"
#include "base/settings.h"
#include "markup/typesettingpanel.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

// Holds no line break, so any second line in the editor comes from wrapping.
const QString kLongParagraph = u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
                               "ニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。"_s;

// A shown window of a known size.
struct Window {
    // Has to be declared before the form, which is given a reference to it: it is then built first
    // and destroyed last.
    ScriptedDialogs dialogs;
    TMainForm form{dialogs};
    Window()
    {
        form.setGeometry(100, 100, 800, 500);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) qWarning("window not exposed");
    }
    // Gives null when no child has both this name and this type. The type matters: ComboBox1, for
    // one, is looked up as a line edit.
    template <class T = QWidget>
    T *child(const QString &name) const { return form.findChild<T *>(name); }
    QAction *panelItem() const { return child<QAction>(u"optionBox1"_s); }
    QWidget *panel() const { return child(u"Panel1"_s); }
    // Lets the row layout place the panels.
    void settle() const
    {
        // Showing or hiding a panel only marks the layout as outdated. Activating it sets the new
        // geometry at once, and processing events delivers the resizes that follow, so sizes can
        // be read afterwards.
        form.centralWidget()->layout()->activate();
        QCoreApplication::processEvents();
    }
};

} // namespace

class tst_MarkupWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installJapaneseFontSubstitutes(); QApplication::setApplicationDisplayName(u"tovi"_s); }
    void init();
    void cleanup();

    void panelToggle_data();
    void panelToggle();
    void sidePanelsStandInTheOrderShown_data();
    void sidePanelsStandInTheOrderShown();
    void editMarginsFollowAPanelToggle();
    void gridItems_data();
    void gridItems();
    void insertionsMarkTheDocumentAndUndoOneByOne();
    void typingAfterAnInsertionIsAStepOfItsOwn_data();
    void typingAfterAnInsertionIsAStepOfItsOwn();

private:
    // Optional, so that each test gets a new folder: emplace() creates it and reset() deletes it
    // with its contents.
    std::optional<QTemporaryDir> m_dir;
};

void tst_MarkupWindow::init()
{
    m_dir.emplace();
    Settings::setStorageFolder(m_dir->path());
}

void tst_MarkupWindow::cleanup()
{
    // The storage folder is unset before the directory is deleted, so the settings never point to
    // a folder that is gone. A test's window is a local variable and already destroyed by then.
    Settings::setStorageFolder({});
    m_dir.reset();
}

// Each step: "button" (optionBtn1) or "item" (optionBox1 in the options menu).
void tst_MarkupWindow::panelToggle_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("shown");
    QTest::newRow("nothing: hidden at start") << QStringList() << false;
    QTest::newRow("button") << QStringList{u"button"_s} << true;
    QTest::newRow("menu item") << QStringList{u"item"_s} << true;
    QTest::newRow("button, then menu item") << QStringList{u"button"_s, u"item"_s} << false;
    QTest::newRow("menu item twice") << QStringList{u"item"_s, u"item"_s} << false;
    QTest::newRow("item, item, button") << QStringList{u"item"_s, u"item"_s, u"button"_s} << true;
}

void tst_MarkupWindow::panelToggle()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, shown);
    Window w;
    auto *button = w.child<QAbstractButton>(u"optionBtn1"_s);
    QVERIFY(!button->isCheckable());
    QVERIFY(w.panelItem()->isCheckable());
    // Filled in while the panel is still hidden. The values must survive every show and hide, and
    // entry 7 of the size list has to read 13 further down.
    w.child<QLineEdit>(u"ComboBox1"_s)->setText(u"ゴナB"_s);
    w.child<QComboBox>(u"ComboBox2"_s)->setCurrentIndex(7);

    for (const QString &step : steps) {
        if (step == u"button") QTest::mouseClick(button, Qt::LeftButton);
        else w.panelItem()->trigger();
    }
    // The button and the menu item switch one shared state: a click followed by the item hides the
    // panel again. Only the item can show that state, as the button is not checkable.
    QCOMPARE(w.panelItem()->isChecked(), shown);
    QCOMPARE(w.panel()->isVisible(), shown);
    QCOMPARE(w.child<QLineEdit>(u"ComboBox1"_s)->text(), u"ゴナB"_s);
    QCOMPARE(w.child<QComboBox>(u"ComboBox2"_s)->currentText(), u"13"_s);
    // The archive slot goes with the panel.
    QCOMPARE(w.child(u"GroupBox1"_s)->isVisible(), shown);
}

// Steps show (+) or hide (-) Panel1 (through its toggle) or Panel2; expected: the shown
// panels from left to right.
void tst_MarkupWindow::sidePanelsStandInTheOrderShown_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("typesetting alone") << QStringList{u"+Panel1"_s} << QStringList{u"Panel1"_s};
    QTest::newRow("typesetting, then mail") << QStringList{u"+Panel1"_s, u"+Panel2"_s}
                                            << QStringList{u"Panel1"_s, u"Panel2"_s};
    QTest::newRow("mail, then typesetting") << QStringList{u"+Panel2"_s, u"+Panel1"_s}
                                            << QStringList{u"Panel2"_s, u"Panel1"_s};
    // A panel that is hidden and shown again goes to the right end; it does not return to its old
    // place.
    QTest::newRow("typesetting shown again after mail")
        << QStringList{u"+Panel1"_s, u"+Panel2"_s, u"-Panel1"_s, u"+Panel1"_s}
        << QStringList{u"Panel2"_s, u"Panel1"_s};
    QTest::newRow("mail hidden: typesetting closes up")
        << QStringList{u"+Panel2"_s, u"+Panel1"_s, u"-Panel2"_s} << QStringList{u"Panel1"_s};
}

void tst_MarkupWindow::sidePanelsStandInTheOrderShown()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    Window w;
    for (const QString &step : steps) {
        const bool show = step.startsWith(u'+');
        const QString name = step.mid(1);
        if (name == u"Panel1") {
            // The item only toggles, so a step that asks for a state already reached would do the
            // opposite. This check stops such a row. Panel2 is set directly to the wanted state
            // instead.
            QCOMPARE(w.panel()->isVisible(), !show);
            w.panelItem()->trigger();
        } else {
            w.form.ShowSidePanel(w.child(name), show);
        }
    }
    w.settle();

    QList<QWidget *> shown;
    for (const QString &name : {u"Panel1"_s, u"Panel2"_s})
        if (w.child(name)->isVisible()) shown << w.child(name);
    // Sorting by x gives the order on screen, whatever the order in which the panels were looked
    // up.
    std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    QStringList order;
    for (QWidget *p : shown) order << p->objectName();
    QCOMPARE(order, expected);

    // The editor, then the panels side by side up to the right edge.
    const QWidget *client = w.form.centralWidget();
    // The editor's corner is mapped to the central widget because the panels' x() and y() are
    // compared with it below.
    const QRect editor(w.form.editor()->mapTo(client, QPoint()), w.form.editor()->size());
    // QRect::right() is the last pixel inside the rectangle, so the first panel starts one further
    // on. Each panel then moves x on by its width, and at the end x has to meet the client's right
    // edge without a gap or overlap.
    int x = editor.right() + 1;
    for (QWidget *p : shown) {
        QCOMPARE(p->x(), x);
        QCOMPARE(p->y(), editor.y());
        QCOMPARE(p->height(), w.form.editor()->height());
        x += p->width();
    }
    QCOMPARE(x, client->width());
    // Both widths are checked in every row, so they have to hold for a hidden panel too.
    QCOMPARE(w.child(u"Panel1"_s)->width(), 214);
    QCOMPARE(w.child(u"Panel2"_s)->width(), 281);
}

void tst_MarkupWindow::editMarginsFollowAPanelToggle()
{
    Window w;
    Editor *e = w.form.editor();
    // Twice the paragraph, so that the text wraps onto more than two lines with the panel shown
    // and without it.
    e->setSelText(kLongParagraph + kLongParagraph);
    const int fullWidth = e->width();
    for (bool shown : {true, false}) {
        w.panelItem()->trigger();
        w.settle();
        QCOMPARE(w.panel()->isVisible(), shown);
        // The panel takes its 214 pixels from the editor alone, and hiding it gives all of them
        // back.
        QCOMPARE(e->width(), shown ? fullWidth - 214 : fullWidth);
        const int client = e->viewport()->width();
        const QRect r = e->formattingRect();
        QCOMPARE(r.left(), 6);
        QCOMPARE(client - (r.right() + 1), 6);
        // The text itself: the first line starts 6 pixels in, wrapped lines end 6 before the edge.
        e->setSelStart(0);
        QVERIFY2(qAbs(e->cursorRect().x() - 6) <= 1, qPrintable(QString::number(e->cursorRect().x())));
        QVERIFY(e->lineCount() > 2);
        for (int n = 1; n < e->lineCount(); ++n) {
            // The start of line n already belongs to that line, so the caret is put a little
            // before it to measure the end of the line above. Offsets count a full-width character
            // as two, as the sum in gridItems() shows, so 2 is one character back.
            e->setSelStart(e->lineIndex(n) - 2);
            QVERIFY(e->cursorRect().x() <= client - 6);
        }
    }
}

// The row's tag is also the object name of the action to trigger. Items in N12 append their grid
// at the end of the text, those in masume insert it at the caret.
void tst_MarkupWindow::gridItems_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::newRow("N5162") << u"N12"_s << 5 << 16;
    QTest::newRow("N5182") << u"N12"_s << 5 << 18;
    QTest::newRow("N5192") << u"N12"_s << 5 << 19;
    QTest::newRow("N5202") << u"N12"_s << 5 << 20;
    QTest::newRow("N5212") << u"N12"_s << 5 << 21;
    QTest::newRow("N516") << u"masume"_s << 5 << 16;
    QTest::newRow("N1016") << u"masume"_s << 10 << 16;
    QTest::newRow("N5181") << u"masume"_s << 5 << 18;
    QTest::newRow("N10181") << u"masume"_s << 10 << 18;
    QTest::newRow("N5191") << u"masume"_s << 5 << 19;
    QTest::newRow("N10191") << u"masume"_s << 10 << 19;
    QTest::newRow("N5201") << u"masume"_s << 5 << 20;
    QTest::newRow("N10201") << u"masume"_s << 10 << 20;
    QTest::newRow("N5211") << u"masume"_s << 5 << 21;
    QTest::newRow("N10211") << u"masume"_s << 10 << 21;
}

// Each item reaches a grid of its size, at its place, through the frame's handlers.
void tst_MarkupWindow::gridItems()
{
    QFETCH(QString, menu);
    QFETCH(int, rows);
    QFETCH(int, columns);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    const bool atEnd = menu == u"N12";
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    QAction *item = form.findChild<QAction *>(name);
    QVERIFY(item);
    QVERIFY(form.findChild<QMenu *>(menu)->actions().contains(item));
    QCOMPARE(item->text(), u"%1行×%2字"_s.arg(rows).arg(columns));
    Editor *e = form.editor();
    e->setSelText(u"abc"_s);
    e->setSelStart(1);
    item->trigger();

    const QString text = e->text();
    QVERIFY2(atEnd ? text.startsWith(u"abc\r\n"_s) : text.startsWith(u'a') && text.endsWith(u"bc"_s), qPrintable(text));
    // Cuts the surrounding text away: abc and its two-character break are 5 characters before an
    // appended grid, while a and bc, 3 in all, enclose an inserted one.
    const QString grid = atEnd ? text.mid(5) : text.mid(1, text.size() - 3);
    const QStringList lines = grid.split(u"\r\n"_s);
    QCOMPARE(lines.size(), rows);
    for (const QString &line : lines) {
        QCOMPARE(line.size(), columns);
        QCOMPARE(line[4], u'⑤');
        QCOMPARE(line[0], u'□');
    }
    QVERIFY(grid.endsWith(u'■'));
    QCOMPARE(grid.count(u'■'), 1);
    // The caret has to stand right behind the grid. The offset counts each cell as two and each
    // row break as two, so 5×16 inserted after a gives 1 + 160 + 8 = 169, although the grid is
    // only 88 characters long in text().
    QCOMPARE(e->selStart(), atEnd ? e->textLength() : 1 + (2 * rows * columns + 2 * (rows - 1)));
    QCOMPARE(dialogs.prompts().size(), 0);
}

void tst_MarkupWindow::insertionsMarkTheDocumentAndUndoOneByOne()
{
    Window w;
    Editor *e = w.form.editor();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    QCOMPARE(w.form.statusPanel(3)->text(), u"変更なし"_s);
    QTest::mouseClick(w.child<QAbstractButton>(u"optionBtn1"_s), Qt::LeftButton);
    auto *panel = w.child<TypesettingPanel>(u"Panel1"_s);
    for (QAction *a : panel->catalogue()->findChildren<QAction *>())
        if (a->text() == u"ゴナB") a->trigger();
    auto *size = w.child<QComboBox>(u"ComboBox2"_s);
    size->setCurrentIndex(size->findText(u"13"_s));
    // Takes the focus away from the editor, so that finding it there after the insertion proves
    // the button gave it back.
    w.child(u"ComboBox1"_s)->setFocus();

    QTest::mouseClick(w.child<QAbstractButton>(u"Edit2MoveBtn"_s), Qt::LeftButton);
    const QString instruction = u"書体:ゴナB/級数:13Q/正体/字送り:"_s;
    QCOMPARE(e->text(), instruction);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(e));
    QCOMPARE(w.form.statusPanel(3)->text(), u"変更あり"_s);
    QVERIFY(w.child<QAbstractButton>(u"UndoButton"_s)->isEnabled());

    w.child<QAction>(u"N5201"_s)->trigger();
    // The grid's first row continues the line of the instruction, so five rows make five lines and
    // not six.
    QCOMPARE(e->lineCount(), 5);
    QVERIFY(e->text().startsWith(instruction + u"□□□□⑤"_s));

    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(e->text(), instruction);
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(e->text(), QString());
    // Two undo steps for two insertions and nothing more: choosing the typeface and size in the
    // panel left no step of its own.
    QVERIFY(!e->canUndo());
}

// Each insertion is one undo step and the text typed after it another. Typed with real keys,
// so that Qt's own merging of typed text is what runs.
void tst_MarkupWindow::typingAfterAnInsertionIsAStepOfItsOwn_data()
{
    QTest::addColumn<QString>("item"); // empty: the instruction button
    QTest::addColumn<QString>("inserted");
    // A 5×16 grid written out: every fifth cell carries its number, and ■ takes the place of the
    // very last cell.
    const QString grid = u"□□□□⑤□□□□⑩□□□□⑮□\r\n"_s.repeated(4) + u"□□□□⑤□□□□⑩□□□□⑮■"_s;
    QTest::newRow("grid at the caret") << u"N516"_s << u"abc"_s + grid;
    QTest::newRow("grid at the end") << u"N5162"_s << u"abc\r\n"_s + grid;
    // With the panel's fields left empty the instruction keeps its labels and has nothing filled
    // in.
    QTest::newRow("instruction") << QString() << u"abc書体:/級数:Q/正体/字送り:"_s;
}

void tst_MarkupWindow::typingAfterAnInsertionIsAStepOfItsOwn()
{
    QFETCH(QString, item);
    QFETCH(QString, inserted);
    Window w;
    Editor *e = w.form.editor();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    e->setFocus();
    QTest::keyClicks(e, u"abc"_s);
    if (item.isEmpty()) {
        QTest::mouseClick(w.child<QAbstractButton>(u"optionBtn1"_s), Qt::LeftButton);
        QTest::mouseClick(w.child<QAbstractButton>(u"Edit2MoveBtn"_s), Qt::LeftButton);
    } else {
        w.child<QAction>(item)->trigger();
    }
    QCOMPARE(e->text(), inserted);
    // The keys go to the editor without the caret being moved, so the result also shows that each
    // insertion leaves the caret behind its text.
    QTest::keyClicks(e, u"xyz"_s);
    QCOMPARE(e->text(), inserted + u"xyz"_s);

    // Three undos take back xyz, the insertion and abc in turn. If Qt merged xyz into the
    // insertion, the first would already remove both. For the grid at the end, its leading line
    // break must go in the same step as the grid.
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(e->text(), inserted);
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(e->text(), u"abc"_s);
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(e->text(), QString());
    QVERIFY(!e->canUndo());

    // Two redos bring back abc and the insertion, the third xyz, so the steps stay separate in
    // this direction too.
    e->redo();
    e->redo();
    QCOMPARE(e->text(), inserted);
    e->redo();
    QCOMPARE(e->text(), inserted + u"xyz"_s);
}

QTEST_MAIN(tst_MarkupWindow)
#include "tst_markupwindow.moc"
