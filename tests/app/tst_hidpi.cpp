#include "app/application.h"
#include "app/mainform.h"
#include "base/settings.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace tovi;
using namespace Qt::StringLiterals;

// The window on a screen of two device pixels to the pixel (run with QT_SCALE_FACTOR=2 on an
// X server): the layout keeps its pixel sizes in the screen's terms, and every control and
// every caption fits where it stands.
class tst_HiDpi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void windowIsTwiceItsPixels();
    void nothingIsClipped();

private:
    std::optional<QTemporaryDir> m_dir;
};

void tst_HiDpi::initTestCase()
{
    m_dir.emplace();
    Settings::setStorageFolder(m_dir->path());
    QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("2"));
}

void tst_HiDpi::cleanupTestCase()
{
    Settings::setStorageFolder({});
}

void tst_HiDpi::windowIsTwiceItsPixels()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.devicePixelRatio(), 2.0);
    QCOMPARE(form.size(), QSize(606, 410));
    // What the screen shows: the window's own pixels, grabbed.
    const QPixmap shot = form.grab();
    QCOMPARE(shot.deviceIndependentSize().toSize() * shot.devicePixelRatio(), QSize(1212, 820));
    QCOMPARE(form.windowHandle()->size() * form.windowHandle()->devicePixelRatio(), QSize(1212, 820));
}

// A caption wider or taller than the room its control gives it.
static QString clippedText(QWidget *w)
{
    QString text;
    int room = 0;
    int roomHeight = 0;
    if (auto *label = qobject_cast<QLabel *>(w); label && !label->wordWrap() && label->pixmap().isNull()) {
        text = label->text();
        room = label->contentsRect().width() - 2 * label->margin();
        roomHeight = label->contentsRect().height();
    } else if (auto *button = qobject_cast<QAbstractButton *>(w); button && button->icon().isNull()) {
        text = button->text().remove(u'&');
        // The frame of a push button takes a few pixels at each side.
        room = button->width() - 4;
        roomHeight = button->height() - 2;
    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
        text = group->title();
        room = group->width() - 8;
        roomHeight = group->height();
    }
    if (text.isEmpty()) return {};
    const QFontMetrics fm(w->font());
    const QSize need(fm.horizontalAdvance(text), fm.height());
    if (need.width() <= room && need.height() <= roomHeight) return {};
    return QStringLiteral("%1 \"%2\" needs %3×%4, has %5×%6")
        .arg(w->objectName(), text)
        .arg(need.width())
        .arg(need.height())
        .arg(room)
        .arg(roomHeight);
}

void tst_HiDpi::nothingIsClipped()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    // With both side panels, the narrowest the editor gets.
    form.runHandler(u"optionBox1Click"_s);
    form.runHandler(u"optionBox2Click"_s);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The panels' layout settles over a few rounds of events (a panel that scrolls widens).
    QTest::qWait(200);
    form.statusBar()->clearMessage();
    QStringList problems;
    int checked = 0;
    for (QWidget *w : form.findChildren<QWidget *>()) {
        if (!w->isVisible() || w->objectName().startsWith(u"qt_"_s) || w->isWindow()) continue;
        QWidget *parent = w->parentWidget();
        // Parts of Qt's own widgets (a list's viewport, a combo box's field) are laid out by them.
        if (!parent || parent->objectName().startsWith(u"qt_"_s) || w->objectName().isEmpty()) continue;
        ++checked;
        if (!parent->rect().contains(w->geometry()))
            problems << QStringLiteral("%1 at %2,%3 %4×%5 outside %6 (%7×%8)")
                            .arg(w->objectName())
                            .arg(w->x())
                            .arg(w->y())
                            .arg(w->width())
                            .arg(w->height())
                            .arg(parent->objectName())
                            .arg(parent->width())
                            .arg(parent->height());
        const QString text = clippedText(w);
        if (!text.isEmpty()) problems << text;
        // A field over its own label hides the label's end.
        if (auto *label = qobject_cast<QLabel *>(w); label && label->buddy() &&
                                                     label->buddy()->parentWidget() == parent &&
                                                     label->geometry().intersects(label->buddy()->geometry()))
            problems << QStringLiteral("%1 covers its label %2").arg(label->buddy()->objectName(), label->objectName());
    }
    // A page that scrolls up and down still fits across.
    for (QScrollArea *area : form.findChildren<QScrollArea *>()) {
        if (!area->isVisible() || !area->widget()) continue;
        ++checked;
        if (area->widget()->width() > area->viewport()->width())
            problems << QStringLiteral("%1 is %2 wide in a view of %3")
                            .arg(area->widget()->objectName())
                            .arg(area->widget()->width())
                            .arg(area->viewport()->width());
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n"_s)));
    QVERIFY(checked > 60);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    tst_HiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
