// 比較する in the window: the open document against an older version chosen from a file, the
// marked text (what was put in red and underlined, what was taken out struck through), the change
// list, F8 and Shift+F8, the count in the status line, and the marked text as PDF.
#include "app/mainform.h"
#include "base/fonts.h"
#include "base/settings.h"
#include "compare/comparecommands.h"
#include "compare/comparisonwindow.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <optional>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

struct Window {
    ScriptedDialogs dialogs;
    TMainForm form{dialogs};
    Window()
    {
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) qWarning("window not exposed");
    }
    Editor *editor() const { return form.editor(); }
};

// The characters of the marked document in [from, to) that carry a format property.
QString marked(const QTextDocument &doc, bool (*has)(const QTextCharFormat &))
{
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (has(it.fragment().charFormat())) out += it.fragment().text();
    return out;
}

} // namespace

class tst_CompareWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installJapaneseFontSubstitutes(); }
    void init()
    {
        m_dir.emplace();
        Settings::setStorageFolder(m_dir->filePath(u"settings"_s));
    }
    void cleanup()
    {
        Settings::setStorageFolder({});
        m_dir.reset();
    }

    void comparesTheOpenDocumentWithAFile();

private:
    std::optional<QTemporaryDir> m_dir;
};

void tst_CompareWindow::comparesTheOpenDocumentWithAFile()
{
    const QString older = m_dir->filePath(u"draft.txt"_s);
    {
        QFile f(older);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(u"吾輩は猫である。名前はまだ無い。\nどこで生れたか見当がつかぬ。"_s.toUtf8());
    }
    Window w;
    w.editor()->setSelText(u"吾輩は犬である。名前はまだ無い。\nどこで生れたかとんと見当がつかぬ。"_s);
    w.dialogs.chooseFile(older);
    QAction *compare = w.form.findChild<QAction *>(u"Compare1"_s);
    QVERIFY(compare);
    compare->trigger();
    ComparisonWindow *c = w.form.comparing()->ComparisonWindow1;
    QVERIFY(c->isVisible());
    QCOMPARE(c->comparison().changes.size(), 2);
    QCOMPARE(c->statusText(), u"2 か所"_s);

    // In the marked text: the taken-out 猫 struck through before the put-in 犬, underlined;
    // とんと put in.
    const QTextDocument &doc = *c->marked();
    QCOMPARE(marked(doc, [](const QTextCharFormat &f) { return f.fontStrikeOut(); }), u"猫"_s);
    QCOMPARE(marked(doc, [](const QTextCharFormat &f) { return f.fontUnderline(); }), u"犬とんと"_s);
    QVERIFY(doc.toPlainText().startsWith(u"吾輩は猫犬である。"_s));

    // The list, and F8 / Shift+F8 through it.
    QTreeWidget *list = c->changeList();
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(1), u"猫"_s);
    QCOMPARE(list->topLevelItem(0)->text(2), u"犬"_s);
    QCOMPARE(list->topLevelItem(1)->text(0), u"2"_s);
    QCOMPARE(c->currentChange(), 0);
    c->findChild<QAction *>(u"NextChange"_s)->trigger();
    QCOMPARE(c->currentChange(), 1);
    QCOMPARE(c->view()->textCursor().selectedText(), u"とんと"_s);
    c->findChild<QAction *>(u"PreviousChange"_s)->trigger();
    QCOMPARE(c->currentChange(), 0);
    QCOMPARE(c->view()->textCursor().selectedText(), u"猫犬"_s);
    QVERIFY(c->view()->isReadOnly());

    // The marked text as PDF, read back.
    const QString pdf = m_dir->filePath(u"comparison.pdf"_s);
    QVERIFY(c->writePdf(pdf));
    if (!QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty()) {
        QProcess p;
        p.start(u"pdftotext"_s, {pdf, u"-"_s});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).remove(u' ');
        QVERIFY2(text.contains(u"吾輩は猫犬である。"_s), qPrintable(text));
    }

    // 新しい版を編集する: the newer version is the open document; the window goes.
    c->findChild<QAction *>(u"TakeNewer"_s)->trigger();
    QVERIFY(!c->isVisible());
    QCOMPARE(w.dialogs.unanswered(), 0);
}

QTEST_MAIN(tst_CompareWindow)
#include "tst_comparewindow.moc"
