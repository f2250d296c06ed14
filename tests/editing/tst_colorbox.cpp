/*
 * Checks the colour box on its own, outside the main window: its entries, the way a colour value
 * finds its entry, its change signal, its accessible names and what it paints. Values have red in
 * the low byte, so the entry named #8470ff carries 0xFF7084. The list has a fixed layout that the
 * tests rely on by row number: the standard entry at 0, the basic colours from 1 to 16 and the
 * extended ones from 17 to 146. The standard entry has no colour of its own and stands for
 * whatever default colour the box was given. Test functions build their own box, so they can run
 * in any order.
 */
#include "editing/colorbox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

class tst_ColorBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entries_data();
    void entries();
    void setSelected_data();
    void setSelected();
    void userPickRaisesOnChangeOnce_data();
    void userPickRaisesOnChangeOnce();
    void settingRaisesNothing();
    void accessibleItems_data();
    void accessibleItems();
    void dropsDownFifteenRows();
    void swatches_data();
    void swatches();
};

void tst_ColorBox::entries_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("value");
    // No default colour has been set in this test, so the standard entry gives the value for no
    // colour.
    QTest::newRow("standard first, without a colour") << 0 << u"標準"_s << 0x1FFFFFFFu;
    QTest::newRow("black") << 1 << u"黒"_s << 0x000000u;
    QTest::newRow("maroon") << 2 << u"茶色"_s << 0x000080u;
    QTest::newRow("navy keeps blue high") << 5 << u"紺"_s << 0x800000u;
    QTest::newRow("red") << 10 << u"赤"_s << 0x0000FFu;
    QTest::newRow("blue") << 13 << u"青"_s << 0xFF0000u;
    QTest::newRow("white ends the basic colours") << 16 << u"白"_s << 0xFFFFFFu;
    QTest::newRow("first extended") << 17 << u"#d8bfd8"_s << 0xD8BFD8u;
    QTest::newRow("extended white") << 19 << u"#ffffff"_s << 0xFFFFFFu;
    QTest::newRow("extended with red moved low") << 32 << u"#ffe6f0"_s << 0xF0E6FFu;
    QTest::newRow("extended black") << 35 << u"#000000"_s << 0x000000u;
    QTest::newRow("midnight blue") << 40 << u"#191970"_s << 0x701919u;
    QTest::newRow("light slate blue") << 45 << u"#8470ff"_s << 0xFF7084u;
    QTest::newRow("extended red") << 124 << u"#ff0000"_s << 0x0000FFu;
    QTest::newRow("last extended") << 146 << u"#dda0dd"_s << 0xDDA0DDu;
}

void tst_ColorBox::entries()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(uint, value);
    ColorBox box;
    QCOMPARE(box.count(), 147);
    QCOMPARE(box.itemText(index), name);
    box.setCurrentIndex(index);
    QCOMPARE(box.Selected(), TColor(value));
}

// A value is matched from the top of the list, so a colour present in both parts gives the basic
// entry: black is 1 although 35 has the same value. The standard entry matches when the value
// equals the default colour, except for clNone, which chooses no entry even where the default is
// clNone too. With no entry chosen, the box reports clNone.
void tst_ColorBox::setSelected_data()
{
    QTest::addColumn<uint>("defaultColor");
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<uint>("selected");
    const uint none = 0x1FFFFFFF;
    const uint windowText = 0x80000008;
    QTest::newRow("black is the basic entry, not #000000") << none << 0x000000u << 1 << 0x000000u;
    QTest::newRow("white is the basic entry, not #ffffff") << none << 0xFFFFFFu << 16 << 0xFFFFFFu;
    QTest::newRow("red is the basic entry, not #ff0000") << none << 0x0000FFu << 10 << 0x0000FFu;
    QTest::newRow("only in the extended list") << none << 0x701919u << 40 << 0x701919u;
    QTest::newRow("#8470ff by its value") << none << 0xFF7084u << 45 << 0xFF7084u;
    QTest::newRow("last entry") << none << 0xDDA0DDu << 146 << 0xDDA0DDu;
    QTest::newRow("no match chooses none") << none << 0x123456u << -1 << none;
    QTest::newRow("clNone chooses none") << none << none << -1 << none;
    QTest::newRow("window text matches the standard entry") << windowText << windowText << 0 << windowText;
    QTest::newRow("window text without that default") << none << windowText << -1 << none;
    QTest::newRow("clNone chooses none whatever the default") << windowText << none << -1 << none;
}

void tst_ColorBox::setSelected()
{
    QFETCH(uint, defaultColor);
    QFETCH(uint, value);
    QFETCH(int, index);
    QFETCH(uint, selected);
    ColorBox box;
    box.setDefaultColor(defaultColor);
    QCOMPARE(box.DefaultColor(), TColor(defaultColor));
    box.setCurrentIndex(7); // something chosen before, so that "none" is a change
    box.setSelected(value);
    QCOMPARE(box.currentIndex(), index);
    QCOMPARE(box.Selected(), TColor(selected));
}

void tst_ColorBox::userPickRaisesOnChangeOnce_data()
{
    QTest::addColumn<bool>("inList");
    QTest::addColumn<int>("row");
    QTest::addColumn<uint>("selected");
    QTest::newRow("down arrow on the closed box") << false << 2 << 0x000080u;
    QTest::newRow("click in the dropped-down list") << true << 45 << 0xFF7084u;
    QTest::newRow("click on the standard entry") << true << 0 << 0x80000008u;
}

// A pick by the user has to raise the signal exactly once, by key or by mouse. The box starts on
// black, row 1, so the Down key arrives at row 2.
void tst_ColorBox::userPickRaisesOnChangeOnce()
{
    QFETCH(bool, inList);
    QFETCH(int, row);
    QFETCH(uint, selected);
    ColorBox box;
    box.setDefaultColor(clWindowText);
    box.setFixedWidth(41);
    box.setSelected(clBlack);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The spy starts after the set-up, so the count covers the user's pick and nothing else.
    QSignalSpy changes(&box, &ColorBox::OnChange);
    if (inList) {
        box.showPopup();
        QAbstractItemView *view = box.view();
        // The list may open and close with a delay, so visibility is waited for and not read once.
        QTRY_VERIFY(view->isVisible());
        const QModelIndex item = view->model()->index(row, 0);
        // Row 45 lies below the rows shown at first; without scrolling, its rectangle would be
        // outside the viewport and the click would miss.
        view->scrollTo(item);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
        QTRY_VERIFY(!view->isVisible());
    } else {
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_Down);
    }
    QCOMPARE(changes.count(), 1);
    QCOMPARE(box.currentIndex(), row);
    QCOMPARE(box.Selected(), TColor(selected));
}

// Setting the colour or the default from code stays silent, even where the chosen entry changes.
// Code that shows the state of a text in the box can therefore do so without its own change coming
// back as a pick.
void tst_ColorBox::settingRaisesNothing()
{
    ColorBox box;
    QSignalSpy changes(&box, &ColorBox::OnChange);
    box.setSelected(clRed);
    box.setDefaultColor(clWindowText);
    box.setSelected(clWindowText);
    box.setSelected(clNone);
    QCOMPARE(changes.count(), 0);
}

void tst_ColorBox::accessibleItems_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::newRow("standard") << 0 << u"標準"_s;
    QTest::newRow("black") << 1 << u"黒"_s;
    QTest::newRow("white") << 16 << u"白"_s;
    QTest::newRow("an extended colour by its code") << 45 << u"#8470ff"_s;
    QTest::newRow("last") << 146 << u"#dda0dd"_s;
}

// Reads the box as a screen reader does: the value of the closed box, then the names in its list.
// The list is looked up by its role, since its place among the children is not fixed.
void tst_ColorBox::accessibleItems()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    ColorBox box;
    box.setSelected(0x000000);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::ComboBox);
    QCOMPARE(iface->text(QAccessible::Value), u"黒"_s);
    QAccessibleInterface *list = nullptr;
    for (int i = 0; i < iface->childCount(); ++i)
        if (iface->child(i) && iface->child(i)->role() == QAccessible::List) list = iface->child(i);
    QVERIFY(list);
    QCOMPARE(list->childCount(), 147);
    QAccessibleInterface *item = list->child(row);
    QVERIFY(item);
    QCOMPARE(item->text(QAccessible::Name), name);
}

void tst_ColorBox::dropsDownFifteenRows()
{
    ColorBox box;
    QCOMPARE(box.maxVisibleItems(), 15);
    box.setFixedWidth(41);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.showPopup();
    QAbstractItemView *view = box.view();
    QTRY_VERIFY(view->isVisible());
    view->scrollToTop();
    // A list, not a menu of every entry: the first 15 rows show and the 16th does not.
    const QRect shown = view->viewport()->rect();
    // Row 14 is the fifteenth, counted from 0, and has to fit completely; no part of row 15 may
    // show.
    QVERIFY(shown.contains(view->visualRect(view->model()->index(14, 0))));
    QVERIFY(!shown.intersects(view->visualRect(view->model()->index(15, 0))));
    box.hidePopup();
}

void tst_ColorBox::swatches_data()
{
    QTest::addColumn<uint>("value");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("black") << 0x000000u << QColor(0, 0, 0);
    QTest::newRow("maroon keeps red in the low byte") << 0x000080u << QColor(0x80, 0, 0);
    QTest::newRow("light slate blue") << 0xFF7084u << QColor(0x84, 0x70, 0xFF);
}

// The closed box and the list both show the colour itself.
void tst_ColorBox::swatches()
{
    QFETCH(uint, value);
    QFETCH(QColor, shown);
    ColorBox box;
    box.setFixedSize(41, 22);
    box.setSelected(value);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QImage closed = box.grab().toImage();
    // The point is at half the height and near the left edge, inside the colour patch and away
    // from the arrow on the right.
    QCOMPARE(closed.pixelColor(8, 11), shown);

    box.showPopup();
    QAbstractItemView *view = box.view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex item = view->model()->index(box.currentIndex(), 0);
    view->scrollTo(item);
    // A grab of the viewport holds just the rows in view, so the entry is scrolled there first.
    const QImage list = view->viewport()->grab().toImage();
    QCOMPARE(list.pixelColor(view->visualRect(item).center()), shown);
    box.hidePopup();
}

QTEST_MAIN(tst_ColorBox)
#include "tst_colorbox.moc"
