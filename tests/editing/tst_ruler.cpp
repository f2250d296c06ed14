/*
 * Tests the ruler's three handles, which hold the first, left and right indents, against direct
 * writes, single steps and mouse drags. The data slots supply rows; the slot of the same name
 * reads a row, builds a fresh ruler, brings it to known positions through place() and then acts on
 * it. A signal spy attached after the placing shows whether the change signal came and with which
 * number: 0, 1 or 2 for a single handle, 3 for first and left together.
 */
#include "editing/ruler.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

using Moves = QList<int>;

class tst_Ruler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void creationValues();
    void writes_data();
    void writes();
    void steps_data();
    void steps();
    void drag_data();
    void drag();
    void otherButtonsDoNothing_data();
    void otherButtonsDoNothing();

private:
    // A ruler as wide as the window's client area in the tests, shown, with its handles placed.
    static void place(Ruler &ruler, int width, int first, int left, int right)
    {
        // The width comes first and the right handle before the others, because the setters refuse
        // values that break a limit. A new ruler has its right handle at 214, so a first or left
        // of 500 would be refused until right stands at 584, and 584 itself needs a width above
        // 588.
        ruler.resize(width, 25);
        ruler.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ruler));
        QCOMPARE(ruler.clientWidth(), width);
        ruler.setIndentRight(right);
        ruler.setIndentFirst(first);
        ruler.setIndentLeft(left);
        QCOMPARE(ruler.IndentFirst(), first);
        QCOMPARE(ruler.IndentLeft(), left);
        QCOMPARE(ruler.IndentRight(), right);
    }
};

void tst_Ruler::creationValues()
{
    Ruler ruler;
    QCOMPARE(ruler.IndentFirst(), 0);
    QCOMPARE(ruler.IndentLeft(), 0);
    QCOMPARE(ruler.IndentRight(), 214);
    QCOMPARE(ruler.MarginRight(), 56);
    QCOMPARE(ruler.RulerTab(), 10);
    QCOMPARE(ruler.MinIndentDist(), 50);
    QCOMPARE(ruler.font().pixelSize(), 9);
    QCOMPARE(ruler.height(), 25);
    QCOMPARE(ruler.accessibleName(), u"ルーラー"_s);
}

void tst_Ruler::writes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("handle");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");

    // Handle 0 is first, 1 is left and 2 is right. A refused value leaves the old one in place and
    // is not pulled to the nearest allowed one: -1 for first gives 2, not 0.
    QTest::newRow("first below 0 refused") << 598 << 2 << 2 << 584 << 0 << -1 << 2;
    QTest::newRow("first at 0") << 598 << 2 << 2 << 584 << 0 << 0 << 0;
    QTest::newRow("left below 0 refused") << 598 << 2 << 2 << 584 << 1 << -8 << 2;
    QTest::newRow("right below 0 refused") << 598 << 2 << 2 << 584 << 2 << -5 << 584;
    // The right handle must stay below width - 4: with a width of 598, 594 is refused and 593
    // taken; with 300, the same happens at 296 and 295.
    QTest::newRow("right at width - 4 refused") << 598 << 2 << 2 << 584 << 2 << 594 << 584;
    QTest::newRow("right beyond the width refused") << 598 << 2 << 2 << 584 << 2 << 700 << 584;
    QTest::newRow("right just inside width - 4") << 598 << 2 << 2 << 584 << 2 << 593 << 593;
    QTest::newRow("right at width - 4 of a narrower ruler refused")
        << 300 << 2 << 2 << 250 << 2 << 296 << 250;
    QTest::newRow("right just inside a narrower ruler") << 300 << 2 << 2 << 250 << 2 << 295 << 295;
    // The gap must be larger than MinIndentDist, which is 50: with left at 100, right may be 151
    // but not 150. Two rows further down the same holds with first as the nearer handle.
    QTest::newRow("right MinIndentDist from left refused") << 598 << 2 << 100 << 584 << 2 << 150 << 584;
    QTest::newRow("right MinIndentDist + 1 from left") << 598 << 2 << 100 << 584 << 2 << 151 << 151;
    QTest::newRow("right MinIndentDist from first refused") << 598 << 100 << 2 << 584 << 2 << 150 << 584;
    QTest::newRow("right MinIndentDist + 1 from first") << 598 << 100 << 2 << 584 << 2 << 151 << 151;
    // The gap has a sign: 200 is 100 pixels away from left at 300, but on the wrong side, so it is
    // refused.
    QTest::newRow("right left of the left handle refused") << 598 << 2 << 300 << 584 << 2 << 200 << 584;
    QTest::newRow("left MinIndentDist from right refused") << 598 << 2 << 2 << 584 << 1 << 534 << 2;
    QTest::newRow("left MinIndentDist + 1 from right") << 598 << 2 << 2 << 584 << 1 << 533 << 533;
    QTest::newRow("left beyond the right handle refused") << 598 << 2 << 2 << 584 << 1 << 590 << 2;
    QTest::newRow("first MinIndentDist from right refused") << 598 << 2 << 2 << 584 << 0 << 534 << 2;
    QTest::newRow("first MinIndentDist + 1 from right") << 598 << 2 << 2 << 584 << 0 << 533 << 533;
    QTest::newRow("first is not held against left") << 598 << 2 << 300 << 584 << 0 << 0 << 0;
}

void tst_Ruler::writes()
{
    QFETCH(int, width);
    QFETCH(int, first);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, handle);
    QFETCH(int, value);
    QFETCH(int, expected);

    Ruler ruler;
    place(ruler, width, first, left, right);
    QSignalSpy spy(&ruler, &Ruler::OnIndentChange);
    const int before[3] = {first, left, right};
    switch (handle) {
    case 0:
        ruler.setIndentFirst(value);
        break;
    case 1:
        ruler.setIndentLeft(value);
        break;
    case 2:
        ruler.setIndentRight(value);
        break;
    }
    const int after[3] = {ruler.IndentFirst(), ruler.IndentLeft(), ruler.IndentRight()};
    for (int h = 0; h < 3; ++h)
        QCOMPARE(after[h], h == handle ? expected : before[h]);
    // Writing a property is silent, whether the value is taken or refused.
    QCOMPARE(spy.count(), 0);
}

void tst_Ruler::steps_data()
{
    QTest::addColumn<bool>("increase");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("expectedFirst");
    QTest::addColumn<int>("expectedLeft");

    // A step is 10 pixels, and a handle whose step would break a limit stays where it is: 2 - 10
    // is below 0, so 2 remains.
    QTest::newRow("inc from 2,2") << true << 2 << 2 << 12 << 12;
    QTest::newRow("dec from 2,2 cannot go below 0") << false << 2 << 2 << 2 << 2;
    QTest::newRow("dec from 12,12") << false << 12 << 12 << 2 << 2;
    // First and left are judged separately. Here 5 - 10 is refused for first while left goes from
    // 20 to 10, so the distance between them changes.
    QTest::newRow("dec moves left while first is refused") << false << 5 << 20 << 5 << 10;
    // With right at 584 the other handles must stay below 534: 500 + 10 passes, 525 + 10 = 535
    // does not.
    QTest::newRow("inc moves first while left is refused by the right handle")
        << true << 500 << 525 << 510 << 525;
    QTest::newRow("inc next to the right handle moves neither") << true << 525 << 525 << 525 << 525;
}

void tst_Ruler::steps()
{
    QFETCH(bool, increase);
    QFETCH(int, first);
    QFETCH(int, left);
    QFETCH(int, expectedFirst);
    QFETCH(int, expectedLeft);

    Ruler ruler;
    place(ruler, 598, first, left, 584);
    QSignalSpy spy(&ruler, &Ruler::OnIndentChange);
    if (increase)
        ruler.IncIndent();
    else
        ruler.DecIndent();
    QCOMPARE(ruler.IndentFirst(), expectedFirst);
    QCOMPARE(ruler.IndentLeft(), expectedLeft);
    QCOMPARE(ruler.IndentRight(), 584);
    // One signal with 3 comes per call, even in the rows where neither handle moves.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 3);
}

void tst_Ruler::drag_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<Moves>("moves"); // pointer offsets from the press, in turn
    QTest::addColumn<int>("expectedFirst");
    QTest::addColumn<int>("expectedLeft");
    QTest::addColumn<int>("expectedRight");
    QTest::addColumn<int>("raised"); // -1: nothing

    // Handles move by the nearest whole number of steps of the pointer's travel.
    QTest::newRow("first 25 right moves 30")
        << 2 << 2 << 584 << QPoint(2, 4) << Moves{25} << 32 << 2 << 584 << 0;
    // 2.4 steps of 10 round down to 2, so first goes from 2 to 22; the 25 of the row above is 2.5
    // steps and rounds up to 3.
    QTest::newRow("first 24 right moves 20")
        << 2 << 2 << 584 << QPoint(2, 4) << Moves{24} << 22 << 2 << 584 << 0;
    // Travel counts from the press, not from the previous move: 41 brings first to 42, then 12
    // brings it back to 2 + 10 = 12.
    QTest::newRow("first out and back")
        << 2 << 2 << 584 << QPoint(2, 4) << Moves{41, 12} << 12 << 2 << 584 << 0;
    // A drag that goes too far ends at the last whole step allowed, unlike a refused write: from
    // 32, three steps left give 2 and a fourth would give -8.
    QTest::newRow("first stops at 0") << 32 << 2 << 584 << QPoint(32, 4) << Moves{-45} << 2 << 2 << 584 << 0;
    QTest::newRow("first unmoved raises 0") << 2 << 2 << 584 << QPoint(2, 4) << Moves{} << 2 << 2 << 584 << 0;
    QTest::newRow("left 25 right moves 30")
        << 2 << 2 << 584 << QPoint(2, 17) << Moves{25} << 2 << 32 << 584 << 1;
    QTest::newRow("left unmoved raises 1") << 2 << 2 << 584 << QPoint(3, 16) << Moves{} << 2 << 2 << 584 << 1;
    QTest::newRow("left stops short of the right handle")
        << 2 << 480 << 584 << QPoint(480, 17) << Moves{80} << 2 << 530 << 584 << 1;
    QTest::newRow("block 25 right moves both 30")
        << 2 << 2 << 584 << QPoint(2, 22) << Moves{25} << 32 << 32 << 584 << 3;
    QTest::newRow("block keeps first and left apart")
        << 40 << 2 << 584 << QPoint(2, 22) << Moves{-5, 34} << 70 << 32 << 584 << 3;
    // The block moves both handles or neither. Left could go from 22 to 2, but first has no step
    // to spare, so both stay; DecIndent would move left alone.
    QTest::newRow("block stops as a whole when first would pass 0")
        << 2 << 22 << 584 << QPoint(22, 22) << Moves{-35} << 2 << 22 << 584 << 3;
    QTest::newRow("right 25 left moves 30")
        << 2 << 2 << 584 << QPoint(584, 17) << Moves{-25} << 2 << 2 << 554 << 2;
    // Right must stay above 2 + 50 = 52. Counting down in tens from 104, 54 is the last position
    // that fits.
    QTest::newRow("right stops MinIndentDist + 1 from first")
        << 2 << 2 << 104 << QPoint(104, 17) << Moves{-60} << 2 << 2 << 54 << 2;
    QTest::newRow("right stops before width - 4")
        << 2 << 2 << 574 << QPoint(574, 17) << Moves{25} << 2 << 2 << 584 << 2;
    QTest::newRow("right unmoved raises 2")
        << 2 << 2 << 584 << QPoint(586, 18) << Moves{} << 2 << 2 << 584 << 2;
    QTest::newRow("press between handles takes none")
        << 2 << 2 << 584 << QPoint(300, 17) << Moves{30} << 2 << 2 << 584 << -1;
    // At y 17 the pointer takes the left or right handle, at y 4 first and at y 22 the block. With
    // left away at 100, there is nothing to take at x 2.
    QTest::newRow("press below the first handle's reach takes none")
        << 2 << 100 << 584 << QPoint(2, 17) << Moves{30} << 2 << 100 << 584 << -1;
}

void tst_Ruler::drag()
{
    QFETCH(int, first);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(QPoint, press);
    QFETCH(Moves, moves);
    QFETCH(int, expectedFirst);
    QFETCH(int, expectedLeft);
    QFETCH(int, expectedRight);
    QFETCH(int, raised);

    Ruler ruler;
    place(ruler, 598, first, left, right);
    QSignalSpy spy(&ruler, &Ruler::OnIndentChange);
    QTest::mousePress(&ruler, Qt::LeftButton, {}, press);
    QPoint at = press;
    for (int dx : moves) {
        at = press + QPoint(dx, 0);
        QTest::mouseMove(&ruler, at);
    }
    // The signal must wait for the release, however many moves came before. The release then
    // happens at the last pointer position, so it adds no travel of its own.
    QCOMPARE(spy.count(), 0);
    QTest::mouseRelease(&ruler, Qt::LeftButton, {}, at);
    QCOMPARE(ruler.IndentFirst(), expectedFirst);
    QCOMPARE(ruler.IndentLeft(), expectedLeft);
    QCOMPARE(ruler.IndentRight(), expectedRight);
    if (raised < 0) {
        QCOMPARE(spy.count(), 0);
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), raised);
    }
}

void tst_Ruler::otherButtonsDoNothing_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("press");

    QTest::newRow("right button on the first handle") << Qt::RightButton << QPoint(2, 4);
    QTest::newRow("right button on the block") << Qt::RightButton << QPoint(2, 22);
    QTest::newRow("middle button on the right handle") << Qt::MiddleButton << QPoint(584, 17);
}

void tst_Ruler::otherButtonsDoNothing()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, press);

    Ruler ruler;
    place(ruler, 598, 2, 2, 584);
    QSignalSpy spy(&ruler, &Ruler::OnIndentChange);
    // For the right handle, 30 to the left is an allowed move that would show in its position. At
    // x 2 a step left is refused anyway, so there the missing signal is what proves that no handle
    // was taken.
    QTest::mousePress(&ruler, button, {}, press);
    QTest::mouseMove(&ruler, press + QPoint(-30, 0));
    QTest::mouseRelease(&ruler, button, {}, press + QPoint(-30, 0));
    QCOMPARE(ruler.IndentFirst(), 2);
    QCOMPARE(ruler.IndentLeft(), 2);
    QCOMPARE(ruler.IndentRight(), 584);
    QCOMPARE(spy.count(), 0);
}

QTEST_MAIN(tst_Ruler)
#include "tst_ruler.moc"
