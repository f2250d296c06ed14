/*
 * Checks the catalogue of typeface names that opens as a context menu on a field of the
 * typesetting panel. A fixture puts a panel beside an editor and passes the panel's button
 * handlers back to it. The structural tests flatten the menu into groups of entries and compare
 * them with expected tables; the tests of choosing trigger menu actions and then read the field,
 * the other controls and the editor. An action's text is what the user sees, while its data is
 * what goes into the field, and the two differ for two entries.
 */
#include "markup/typesettingpanel.h"
#include "richtext/editor.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

const QStringList kTopGroups = {u"明朝体"_s,     u"ゴシック体"_s,   u"ゴナ *"_s,  u"ゴナ * かな *"_s,
                                u"ナール *"_s,   u"ゴカール *"_s,   u"スーボ *"_s, u"ロゴライン *"_s,
                                u"石井教科書体"_s, u"淡古印"_s,        u"艶かな"_s,  u"その他の書体"_s,
                                u"E**-**"_s,     u"E***-**"_s};

// Captions that are not the name they put.
const QHash<QString, QString> kFullWidthCaptions = {{u"ゴナＵかなＣ"_s, u"ゴナUかなC"_s},
                                                    {u"ゴカールＬ"_s, u"ゴカールL"_s}};

struct Entry {
    QString caption;
    QString name;
};

// A group that holds entries, by its path of captions.
struct Group {
    QString path;
    QList<Entry> entries;
};

QString nameOf(const QAction *a) { return a->data().toString(); }

// The groups that hold entries, in menu order; a group never holds both entries and
// subgroups, and nothing nests deeper than a subgroup.
QList<Group> entryGroups(const QMenu *catalogue)
{
    QList<Group> groups;
    // The lambda takes itself as its last argument, since a lambda held in an auto variable cannot
    // name itself while it is being defined. Depth is 1 for a top group and 2 for a subgroup; a
    // menu below that is not entered but reported.
    const auto collect = [&](const QMenu *menu, const QString &path, int depth, const auto &self) -> void {
        Group here{path, {}};
        bool subgroups = false;
        for (QAction *a : menu->actions()) {
            if (a->menu()) {
                subgroups = true;
                if (depth < 2) self(a->menu(), path + u" > "_s + a->text(), depth + 1, self);
                else groups << Group{u"too deep: "_s + path, {}};
            } else {
                here.entries << Entry{a->text(), nameOf(a)};
            }
        }
        // Faults come back as groups whose path begins with a label and a colon, which entries()
        // looks for. A mixed menu is reported without its entries; a menu with no actions comes
        // back as a group with no entries.
        if (subgroups && !here.entries.isEmpty()) groups << Group{u"mixed: "_s + path, {}};
        else if (!subgroups) groups << here;
    };
    for (QAction *top : catalogue->actions()) {
        if (!top->menu()) groups << Group{u"entry at the top: "_s + top->text(), {}};
        else collect(top->menu(), top->text(), 1, collect);
    }
    return groups;
}

// Searches depth first and returns the first exact match, or null. The caption of a submenu itself
// is never matched, as the search goes into the submenu instead.
QAction *entryCaptioned(const QMenu *menu, const QString &caption)
{
    for (QAction *a : menu->actions()) {
        if (a->menu()) {
            if (QAction *found = entryCaptioned(a->menu(), caption)) return found;
        } else if (a->text() == caption) {
            return a;
        }
    }
    return nullptr;
}

struct Fixture {
    // Declared before the panel, which is given its address: members are built in this order and
    // destroyed in reverse, so the editor outlives the panel.
    Editor editor;
    // The panel reports a button by its handler's name, and the lambda calls the method of that
    // name. It captures the fixture's address, so a Fixture must stay where it was built.
    TypesettingPanel panel{&editor, [this](const QString &h) {
                               if (h == u"Button1Click") panel.Button1Click();
                               if (h == u"Edit2MoveBtnClick") panel.Edit2MoveBtnClick();
                           }};
    QMenu *catalogue() const { return panel.findChild<QMenu *>(u"PopupMenu3"_s); }
    QLineEdit *field() const { return panel.findChild<QLineEdit *>(u"ComboBox1"_s); }
};

} // namespace

class tst_TypefaceCatalogue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void topLevelGroups();
    void groups_data();
    void groups();
    void entries();
    void kanaSubgroupsFollowOnePattern();
    void choose_data();
    void choose();
    void clearAndChooseAgainThenCompose();
    void opensOnRightClickInTheTypefaceFieldOnly();
};

void tst_TypefaceCatalogue::topLevelGroups()
{
    Fixture f;
    QVERIFY(f.catalogue());
    QStringList shown;
    for (QAction *a : f.catalogue()->actions()) shown << a->text();
    QCOMPARE(shown, kTopGroups);
}

void tst_TypefaceCatalogue::groups_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // The path doubles as the row's name, and groups() reads it back from the data tag to find the
    // group. The 23 rows are the eleven top groups that hold entries directly and the twelve
    // subgroups of the other three; their counts add up to 205.
    struct Row { const char *path; int count; const char16_t *first, *last; };
    const Row rows[] = {
        {"明朝体 > 石井明朝体", 14, u"LM-NKL", u"YM"},
        {"明朝体 > 本蘭明朝体", 7, u"LHM", u"HHM"},
        {"明朝体 > 大蘭明朝体", 5, u"UM", u"UM-C"},
        {"明朝体 > その他の明朝体", 17, u"BL", u"YSEM"},
        {"ゴシック体 > 石井ゴシック体", 10, u"LG-N", u"EG-KS"},
        {"ゴシック体 > 石井丸ゴシック体", 3, u"LR", u"BR"},
        {"ゴシック体 > ファン蘭", 4, u"BFN", u"OSFN"},
        {"ゴシック体 > ゴーシャ", 4, u"ゴーシャE", u"ゴーシャOS"},
        {"ゴシック体 > その他のゴシック体", 4, u"BF", u"YEG-L"},
        {"ゴナ *", 12, u"ゴナL", u"ゴナLB"},
        {"ゴナ * かな * > ゴナ * かなO", 8, u"ゴナLかなO", u"ゴナUかなO"},
        {"ゴナ * かな * > ゴナ * かなW", 8, u"ゴナLかなW", u"ゴナUかなW"},
        {"ゴナ * かな * > ゴナ * かなC", 8, u"ゴナLかなC", u"ゴナUかなC"},
        {"ナール *", 9, u"ナール", u"ナールSH"},
        {"ゴカール *", 8, u"ゴカールL", u"ゴカールU"},
        {"スーボ *", 6, u"スーボ", u"スーボOSB"},
        {"ロゴライン *", 6, u"ロゴラインE", u"ロゴラインUC"},
        {"石井教科書体", 3, u"LT-A", u"BT-A"},
        {"淡古印", 2, u"AL-KL", u"AL-KS"},
        {"艶かな", 8, u"K-LTU-KL", u"K-ETU-KS"},
        {"その他の書体", 27, u"BNFE", u"ラボゴ"},
        {"E**-**", 20, u"E01-44", u"E58-44"},
        {"E***-**", 12, u"E100-24", u"E101-44"},
    };
    for (const Row &r : rows)
        QTest::newRow(r.path) << r.count << QString::fromUtf16(r.first) << QString::fromUtf16(r.last);
}

void tst_TypefaceCatalogue::groups()
{
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    Fixture f;
    const QString path = QString::fromUtf8(QTest::currentDataTag());
    const QList<Group> all = entryGroups(f.catalogue());
    const auto it = std::find_if(all.begin(), all.end(), [&](const Group &g) { return g.path == path; });
    QVERIFY2(it != all.end(), qPrintable(path));
    QCOMPARE(it->entries.size(), count);
    QCOMPARE(it->entries.first().name, first);
    QCOMPARE(it->entries.last().name, last);
}

void tst_TypefaceCatalogue::entries()
{
    Fixture f;
    const QList<Group> all = entryGroups(f.catalogue());
    QCOMPARE(all.size(), 23); // and no group that is mixed, too deep or misplaced
    QSet<QString> names;
    int count = 0;
    // Collects the mismatches instead of stopping, so one run lists them together. The range
    // tested below, 0xFF01 to 0xFF5E, holds the full-width forms of the printable ASCII
    // characters, so a name with Ｕ (0xFF35) is caught.
    QStringList odd;
    for (const Group &g : all) {
        QVERIFY2(!g.path.contains(u':'), qPrintable(g.path));
        for (const Entry &e : g.entries) {
            ++count;
            names.insert(e.name);
            // Looks the table up backwards, from name to caption, and falls back on the name
            // itself: ゴナUかなC gives ゴナＵかなＣ, while LHM gives LHM.
            const QString expectedCaption = kFullWidthCaptions.key(e.name, e.name);
            if (e.caption != expectedCaption) odd << e.caption + u" puts "_s + e.name;
            // Latin letters, digits and hyphens of the names are half-width.
            for (QChar c : e.name)
                if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E) odd << e.name;
        }
    }
    QCOMPARE(count, 205);
    QCOMPARE(names.size(), 205);
    QCOMPARE(odd, QStringList());
    for (auto it = kFullWidthCaptions.begin(); it != kFullWidthCaptions.end(); ++it) {
        QAction *entry = entryCaptioned(f.catalogue(), it.key());
        QVERIFY2(entry, qPrintable(it.key()));
        QCOMPARE(nameOf(entry), it.value());
    }
}

void tst_TypefaceCatalogue::kanaSubgroupsFollowOnePattern()
{
    Fixture f;
    const QList<Group> all = entryGroups(f.catalogue());
    for (const char16_t *letter : {u"O", u"W", u"C"}) {
        const QString path = u"ゴナ * かな * > ゴナ * かな"_s + QString::fromUtf16(letter);
        const auto it = std::find_if(all.begin(), all.end(), [&](const Group &g) { return g.path == path; });
        QVERIFY2(it != all.end(), qPrintable(path));
        QStringList names, expected;
        for (const Entry &e : it->entries) names << e.name;
        // For the letter O the eight codes give ゴナLかなO, ゴナMかなO and so on to ゴナUかなO. Their order
        // counts, as whole lists are compared.
        for (const char16_t *code : {u"L", u"M", u"D", u"DB", u"B", u"E", u"H", u"U"})
            expected << u"ゴナ"_s + QString::fromUtf16(code) + u"かな"_s + QString::fromUtf16(letter);
        QCOMPARE(names, expected);
    }
}

void tst_TypefaceCatalogue::choose_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("captions"); // chosen in turn
    QTest::addColumn<QString>("expected");
    QTest::newRow("typed text is replaced") << u"手書き"_s << QStringList{u"ゴナB"_s} << u"ゴナB"_s;
    QTest::newRow("the second choice replaces the first")
        << u""_s << QStringList{u"LM-NKL"_s, u"E101-44"_s} << u"E101-44"_s;
    QTest::newRow("ゴナＵかなＣ puts half-width letters") << u"x"_s << QStringList{u"ゴナＵかなＣ"_s} << u"ゴナUかなC"_s;
    QTest::newRow("ゴカールＬ puts half-width letters") << u""_s << QStringList{u"ゴカールＬ"_s} << u"ゴカールL"_s;
    QTest::newRow("a name of its own script") << u"ゴナ"_s << QStringList{u"織田勘亭流"_s} << u"織田勘亭流"_s;
}

void tst_TypefaceCatalogue::choose()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, captions);
    QFETCH(QString, expected);
    Fixture f;
    f.field()->insert(typed);
    auto *size = f.panel.findChild<QComboBox *>(u"ComboBox2"_s);
    // Index 3 is the fourth size, 9; a value away from the start shows whether choosing a typeface
    // disturbs it.
    size->setCurrentIndex(3);
    for (const QString &caption : captions) {
        QAction *entry = entryCaptioned(f.catalogue(), caption);
        QVERIFY2(entry, qPrintable(caption));
        entry->trigger();
    }
    QCOMPARE(f.field()->text(), expected);
    // Nothing else changes.
    QCOMPARE(size->currentText(), u"9"_s);
    QCOMPARE(f.editor.text(), QString());
    QVERIFY(f.panel.isHidden());
}

void tst_TypefaceCatalogue::clearAndChooseAgainThenCompose()
{
    Fixture f;
    auto *clear = f.panel.findChild<QPushButton *>(u"Button1"_s);
    for (const QString &caption : {u"BR"_s, u"ナールDB"_s, u"ゴナB"_s}) {
        // The click reaches Button1Click through the fixture's lambda. From the second pass on
        // there is a name in the field for it to remove.
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(f.field()->text(), QString());
        entryCaptioned(f.catalogue(), caption)->trigger();
        QCOMPARE(f.field()->text(), caption);
    }
    QTest::mouseClick(f.panel.findChild<QPushButton *>(u"Edit2MoveBtn"_s), Qt::LeftButton);
    // The last name chosen is composed with the untouched fields: no size leaves a bare Q, and
    // unset line spacing adds no part.
    QCOMPARE(f.editor.text(), u"書体:ゴナB/級数:Q/正体/字送り:"_s);
}

void tst_TypefaceCatalogue::opensOnRightClickInTheTypefaceFieldOnly()
{
    Fixture f;
    f.panel.resize(214, 400);
    f.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel));
    for (const QString &other : {u"ComboBox2"_s, u"ComboBox6"_s}) {
        auto *box = f.panel.findChild<QComboBox *>(other);
        // An editable box has an inner line edit over its text, so the event goes there; the other
        // box takes it itself.
        QWidget *target = box->isEditable() ? static_cast<QWidget *>(box->lineEdit()) : box;
        QContextMenuEvent elsewhere(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(target, &elsewhere);
        QVERIFY2(!f.catalogue()->isVisible(), qPrintable(other));
        // A line edit may have opened its own editing menu; left open, it would still be the
        // active popup when the catalogue is checked.
        if (QWidget *popup = QApplication::activePopupWidget()) popup->close();
    }

    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), f.field()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(f.field(), &rightClick);
    QTRY_VERIFY(f.catalogue()->isVisible());
    // Also shows that the field's standard editing menu did not open over the catalogue.
    QCOMPARE(QApplication::activePopupWidget(), f.catalogue());
    f.catalogue()->close();
}

QTEST_MAIN(tst_TypefaceCatalogue)
#include "tst_typefacecatalogue.moc"
