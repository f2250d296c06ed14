/*
 * Exercises CheckPanel through its widgets and signals, with findings produced by a real
 * checkManuscript run over a small sample text. Each test builds its own panel, usually fills it
 * with setFindings, then reads the list, the count label or the signals the panel emits. The panel
 * asks for work by signal: selectRequested carries a finding's position and length,
 * recheckRequested asks for a new check. Saved rules are the state that could leak between tests,
 * so init points Settings at a fresh temporary folder before each one.
 */
#include "base/settings.h"
#include "check/checkpanel.h"
#include "check/checkrules.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

// The text mixes several kinds of fault so that the list has at least five rows. Tests rely on the
// order: ① comes first at offset 8, hence 1 行 9 字, and the second finding lies in the next
// paragraph, which starts at offset 19.
QList<CheckFinding> sampleFindings()
{
    QTextDocument doc;
    doc.setPlainText(u"　吾輩は猫である①。名前はまだ無い。\n　どこで生れたか髙橋とんと見当がつかぬ。ｶﾀｶﾅ\n「閉じない\n"
                     u"{書体}\n　数字は１２３と４５６と78。…と言った。"_s);
    return checkManuscript(doc, CheckRules());
}

} // namespace

class tst_CheckPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void setFindingsFillsTheList();
    void emptyListSaysSo();
    void sheetPlace();
    void activatingAFindingAsksToSelectIt();
    void recheck();
    void rulesDialogSaves();
    void everyControlHasAName();
    void screenshot();

private:
    // Deletes its folder when it is replaced or destroyed, so it has to outlive the test that
    // stores settings there.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTest calls this before each test function. Without it, the rules that rulesDialogSaves stores
// would be the starting point of whatever runs next.
void tst_CheckPanel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    Settings::setStorageFolder(m_dir->path());
}

void tst_CheckPanel::setFindingsFillsTheList()
{
    CheckPanel panel;
    QCOMPARE(panel.objectName(), u"CheckPanel"_s);
    QCOMPARE(panel.accessibleName(), u"入稿チェック"_s);
    const QList<CheckFinding> findings = sampleFindings();
    QVERIFY(findings.size() >= 5);
    panel.setFindings(findings);
    QTreeWidget *list = panel.list();
    QCOMPARE(list->headerItem()->text(0), u"種類"_s);
    QCOMPARE(list->headerItem()->text(1), u"場所"_s);
    QCOMPARE(list->headerItem()->text(2), u"内容"_s);
    QCOMPARE(list->headerItem()->text(3), u"対処"_s);
    QCOMPARE(list->topLevelItemCount(), findings.size());
    const QTreeWidgetItem *first = list->topLevelItem(0);
    QCOMPARE(first->text(0), checkRuleName(u"nec-special"_s));
    QCOMPARE(first->text(1), u"1 行 9 字"_s);
    QCOMPARE(first->text(2), findings.first().context);
    QCOMPARE(first->text(3), u"機種依存文字「①」: (1) などに置き換えてください"_s);
    // The accessible text adds the offending characters to the context, so the cell read aloud
    // says which part is meant.
    QCOMPARE(first->data(2, Qt::AccessibleTextRole).toString(), findings.first().context + u"（「①」）"_s);
    QCOMPARE(panel.countLabel()->text(), u"%1 件"_s.arg(findings.size()));
    QCOMPARE(panel.countLabel()->accessibleName(), panel.countLabel()->text());
}

void tst_CheckPanel::emptyListSaysSo()
{
    CheckPanel panel;
    panel.setFindings(sampleFindings());
    // Filling the list first shows that an empty result removes old rows and does not merely leave
    // a new panel empty.
    panel.setFindings({});
    QCOMPARE(panel.list()->topLevelItemCount(), 0);
    QCOMPARE(panel.countLabel()->text(), u"問題は見つかりませんでした"_s);
    QCOMPARE(panel.countLabel()->accessibleName(), u"問題は見つかりませんでした"_s);
}

void tst_CheckPanel::sheetPlace()
{
    CheckPanel panel;
    panel.setFindings(sampleFindings());
    // Set after the findings, so rows already in the list have to be updated. The first finding,
    // at offset 8, gets a sheet and line; the second lies past 20, gets nullopt and keeps the
    // plain place.
    panel.setSheetPlace([](int position) -> std::optional<std::pair<int, int>> {
        if (position < 20) return std::pair{2, 5};
        return std::nullopt;
    });
    QCOMPARE(panel.list()->topLevelItem(0)->text(1), u"1 行 9 字（2 枚目 5 行）"_s);
    QVERIFY(!panel.list()->topLevelItem(1)->text(1).contains(u"枚目"_s));
}

void tst_CheckPanel::activatingAFindingAsksToSelectIt()
{
    CheckPanel panel;
    const QList<CheckFinding> findings = sampleFindings();
    panel.setFindings(findings);
    panel.resize(800, 400);
    panel.show();
    // The items need a laid-out, exposed window before their rectangles can be used for mouse
    // events.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy select(&panel, &CheckPanel::selectRequested);
    QTreeWidget *list = panel.list();
    // visualItemRect answers in viewport coordinates, which is why the clicks go to the viewport
    // and not to the list itself.
    const QRect second = list->visualItemRect(list->topLevelItem(1));
    // A double click is a press and release, then a second press that comes as a double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    // The single click and the double click together make one request, so the plain click asks for
    // nothing.
    QCOMPARE(select.size(), 1);
    QCOMPARE(select.first(), (QList<QVariant>{findings[1].position, findings[1].length}));
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(2));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(select.size(), 2);
    QCOMPARE(select.last(), (QList<QVariant>{findings[2].position, findings[2].length}));
}

void tst_CheckPanel::recheck()
{
    CheckPanel panel;
    QSignalSpy recheck(&panel, &CheckPanel::recheckRequested);
    QCOMPARE(panel.recheckButton()->text(), u"再チェック"_s);
    panel.recheckButton()->click();
    QCOMPARE(recheck.size(), 1);
}

void tst_CheckPanel::rulesDialogSaves()
{
    CheckPanel panel;
    panel.show();
    QSignalSpy recheck(&panel, &CheckPanel::recheckRequested);
    QCOMPARE(panel.rulesButton()->text(), u"ルール..."_s);
    panel.rulesButton()->click();
    // The dialog can be found as soon as click returns, so opening it does not block the caller.
    auto *dialog = panel.findChild<QDialog *>(u"CheckRulesDialog"_s);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChildren<QCheckBox *>().size(), qsizetype(checkRules().size()));
    auto *nec = dialog->findChild<QCheckBox *>(u"nec-special"_s);
    auto *period = dialog->findChild<QCheckBox *>(u"period-before-bracket"_s);
    QVERIFY(nec->isChecked());
    QVERIFY(!period->isChecked());
    nec->setChecked(false);
    period->setChecked(true);
    dialog->findChild<QRadioButton *>(u"Jis0213"_s)->setChecked(true);
    // The proofreading's limits and list are kept beside the rules.
    auto *length = dialog->findChild<QSpinBox *>(u"SentenceLength"_s);
    auto *forms = dialog->findChild<QLineEdit *>(u"PreferredForms"_s);
    QVERIFY(length && forms);
    QCOMPARE(length->value(), 100);
    length->setValue(80);
    forms->setText(u"/tmp/表記.txt"_s);
    // Changing the controls asks for no check; the request comes with OK.
    QCOMPARE(recheck.size(), 0);
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(recheck.size(), 1);
    const CheckRules saved = CheckRules::saved();
    QVERIFY(!saved.isOn(u"nec-special"_s));
    QVERIFY(saved.isOn(u"period-before-bracket"_s));
    QCOMPARE(saved.jis(), JisStandard::X0213);
    QCOMPARE(saved.sentenceLength(), 80);
    // The comma limit was not touched in the dialog, so it keeps its default of 4 while the
    // sentence length changes to 80.
    QCOMPARE(saved.commas(), 4);
    QCOMPARE(saved.preferredForms(), u"/tmp/表記.txt"_s);

    // Opened again, it shows what was saved; Cancel saves nothing and asks for no check.
    panel.rulesButton()->click();
    // The accepted dialog may linger until the event loop deletes it. Waiting for a single dialog
    // keeps findChild from returning the old one.
    QTRY_VERIFY(panel.findChildren<QDialog *>().size() == 1);
    dialog = panel.findChild<QDialog *>(u"CheckRulesDialog"_s);
    QVERIFY(!dialog->findChild<QCheckBox *>(u"nec-special"_s)->isChecked());
    QCOMPARE(dialog->findChild<QSpinBox *>(u"SentenceLength"_s)->value(), 80);
    dialog->findChild<QCheckBox *>(u"emoji"_s)->setChecked(false);
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(recheck.size(), 1);
    QVERIFY(CheckRules::saved().isOn(u"emoji"_s));
}

void tst_CheckPanel::everyControlHasAName()
{
    CheckPanel panel;
    panel.setFindings(sampleFindings());
    // Opening the dialog makes its controls descendants of the panel, so the loop below covers
    // them too.
    panel.rulesButton()->click();
    QList<QWidget *> widgets = panel.findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // Labels take no focus but are still read out, so they are checked along with the
        // focusable controls.
        if (!w->focusPolicy() && !qobject_cast<QLabel *>(w)) continue; // frames and viewports
        if (qobject_cast<QHeaderView *>(w) || w->inherits("QScrollBar")) continue;
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(QString::fromLatin1(w->metaObject()->className()) + u" "_s + w->objectName()));
    }
}

void tst_CheckPanel::screenshot()
{
    // For a look by eye: TOVI_SCREENSHOT=path.png writes the filled panel there.
    const QString path = qEnvironmentVariable("TOVI_SCREENSHOT");
    if (path.isEmpty()) QSKIP("TOVI_SCREENSHOT not set");
    CheckPanel panel;
    panel.setFindings(sampleFindings());
    panel.setSheetPlace([](int position) -> std::optional<std::pair<int, int>> { return std::pair{1 + position / 400, 1 + position / 20 % 20}; });
    panel.resize(900, 320);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.grab().save(path));
}

QTEST_MAIN(tst_CheckPanel)
#include "tst_checkpanel.moc"
