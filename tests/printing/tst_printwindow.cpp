// The two print buttons of the window: page setup and the preview, driven through the real
// modal dialogs.
#include "app/mainform.h"
#include "base/fonts.h"
#include "base/settings.h"
#include "modaldriver.h"
#include "printing/pagesetupdialog.h"
#include "printing/previewprinter.h"
#include "printing/printing.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace tovi;

// Checks what a print preview and a page setup do to the main window's document, print settings
// and sheet count. Every test builds a real form, arms a ModalDriver with a callback, then clicks
// a button; the callback inspects or fills the dialog and closes it, and the assertions follow the
// click. A callback reports trouble as a non-empty string, read back through failure(). Settings
// live in a temporary folder renewed around every test, so values stored by one test do not reach
// another.
class tst_PrintWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installJapaneseFontSubstitutes(); }
    void init();
    void cleanup();
    void previewShowsThePagesAndLeavesTheDocument();
    void pageSetupOkAndCancel();
    void savedDefaultsAreTheNextRunsSettings();
    void sheetsChosenInPageSetupArePreviewed();

private:
    static PreviewPrinter *printer(TMainForm &form) { return form.findChild<PreviewPrinter *>(u"PreviewPrinter1"_s); }
    // A modal dialog opened by the click runs inside this call, so the driver must be armed
    // beforehand and its results can be read right after.
    static void click(TMainForm &form, const QString &button)
    {
        form.findChild<QAbstractButton *>(button)->click();
    }
    // Optional, so that init() can build a new directory in place and cleanup() can delete it
    // before the object itself goes.
    std::optional<QTemporaryDir> m_dir;
};

void tst_PrintWindow::init()
{
    m_dir.emplace();
    Settings::setStorageFolder(m_dir->path());
}

void tst_PrintWindow::cleanup()
{
    // Settings lets go of the folder before reset() deletes it from disk.
    Settings::setStorageFolder({});
    m_dir.reset();
}

void tst_PrintWindow::previewShowsThePagesAndLeavesTheDocument()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    Editor *editor = form.editor();
    QStringList lines;
    for (int i = 1; i <= 400; ++i) lines << u"第%1行 吾輩は猫である。名前はまだ無い。"_s.arg(i);
    editor->setPlainText(lines.join(u'\n'));
    editor->setSelStart(40);
    editor->setSelLength(10);
    // Cleared after the text is set, so a modified flag found later comes from the preview.
    editor->setModified(false);
    // The revision also catches an edit that is made and then undone, which comparing the text
    // alone would miss.
    const int revision = editor->document()->revision();
    const QString text = editor->text();

    testing::ModalDriver driver;
    int pages = 0;
    driver.onNextModal<QPrintPreviewDialog>([&](QPrintPreviewDialog *dialog) -> QString {
        auto *view = dialog->findChild<QPrintPreviewWidget *>();
        if (!view) return u"no preview widget"_s;
        // Counted while the dialog is still open, since the view belongs to it; the captured
        // variable carries the number out.
        pages = view->pageCount();
        if (view->viewMode() != QPrintPreviewWidget::SinglePageView) return u"not one page at a time"_s;
        if (view->zoomMode() != QPrintPreviewWidget::FitInView) return u"not fit to page"_s;
        if (view->currentPage() != 1) return u"not on the first page"_s;
        dialog->reject();
        return {};
    });
    // PrintButton opens the preview; PreviewButton, in the tests below, opens the page setup.
    click(form, u"PrintButton"_s);
    QVERIFY2(driver.failure().isEmpty(), qPrintable(driver.failure()));
    QVERIFY(pages > 5);
    QCOMPARE(pages, printer(form)->pageCount());
    QCOMPARE(editor->document()->revision(), revision);
    QCOMPARE(editor->text(), text);
    QVERIFY(!editor->modified());
    QCOMPARE(editor->selStart(), 40);
    QCOMPARE(editor->selLength(), 10);
    QVERIFY(dialogs.prompts().isEmpty());
}

void tst_PrintWindow::pageSetupOkAndCancel()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    PreviewPrinter *p = printer(form);
    QVERIFY(p);
    QCOMPARE(p->Setup, PageSettings());

    // OK takes a changed margin.
    testing::ModalDriver ok;
    ok.onNextModal<PageSetupDialog>([](PageSetupDialog *dialog) -> QString {
        auto spins = dialog->findChildren<QDoubleSpinBox *>();
        if (spins.isEmpty()) return u"no margin fields"_s;
        // The margins start at 1, so 2.0 is a real change whichever field comes first.
        spins.first()->setValue(2.0);
        dialog->accept();
        return {};
    });
    click(form, u"PreviewButton"_s);
    QVERIFY2(ok.failure().isEmpty(), qPrintable(ok.failure()));
    const PageSettings changed = p->Setup;
    // Without this difference from the defaults, the comparison after Cancel could not tell kept
    // settings from reset ones.
    QVERIFY(changed != PageSettings());

    // Cancel leaves it.
    testing::ModalDriver cancel;
    cancel.onNextModal<PageSetupDialog>([](PageSetupDialog *dialog) -> QString {
        // Changing all the fields makes a leak through any one of them visible: the kept settings
        // have one margin at 2 and the others at 1.
        for (QDoubleSpinBox *spin : dialog->findChildren<QDoubleSpinBox *>()) spin->setValue(3.0);
        dialog->reject();
        return {};
    });
    click(form, u"PreviewButton"_s);
    QVERIFY2(cancel.failure().isEmpty(), qPrintable(cancel.failure()));
    QCOMPARE(p->Setup, changed);
    QVERIFY(dialogs.prompts().isEmpty());
}

void tst_PrintWindow::savedDefaultsAreTheNextRunsSettings()
{
    {
        ScriptedDialogs dialogs;
        TMainForm form(dialogs);
        form.show();
        testing::ModalDriver driver;
        driver.onNextModal<PageSetupDialog>([](PageSetupDialog *dialog) -> QString {
            QAbstractButton *setDefault = nullptr;
            for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
                if (b->text() == u"Set &Default") setDefault = b;
            if (!setDefault) return u"no Set &Default button"_s;
            dialog->findChildren<QDoubleSpinBox *>().first()->setValue(1.5);
            setDefault->click();
            dialog->reject(); // the defaults are stored, this run's settings are not changed
            return {};
        });
        click(form, u"PreviewButton"_s);
        QVERIFY2(driver.failure().isEmpty(), qPrintable(driver.failure()));
        QCOMPARE(printer(form)->Setup, PageSettings());
    }
    // The first form is gone by now and the storage folder is still the same, so this form starts
    // from the stored defaults.
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    PageSettings expected;
    PageSettings stored = printer(form)->Setup;
    QVERIFY(stored != expected);
    // One of the four margins is now 1.5; nothing else moved.
    TextOptions &t = stored.TextOptions;
    // Copied before the margins are overwritten below. 1.5 has an exact binary form, so counting
    // by equality is reliable.
    const double margins[] = {t.MarginLeft, t.MarginTop, t.MarginRight, t.MarginBottom};
    QCOMPARE(std::count(std::begin(margins), std::end(margins), 1.5), 1);
    // t refers into stored, so this puts the one changed margin back, for example 1.5, 1, 1, 1 to
    // four times 1. Any other field that moved would still fail the comparison.
    t.MarginLeft = t.MarginTop = t.MarginRight = t.MarginBottom = 1;
    QCOMPARE(stored, expected);
}

void tst_PrintWindow::sheetsChosenInPageSetupArePreviewed()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    QStringList paragraphs;
    for (int i = 0; i < 50; ++i) paragraphs << u"吾輩は猫である。名前はまだ無い。"_s; // a line of 20 each
    form.editor()->setPlainText(paragraphs.join(u'\n'));
    auto *panel = form.findChild<QLabel *>(u"SheetPanel"_s);
    // Each paragraph has 16 characters and fits one line of 20, which gives 50 lines; at 20 lines
    // a sheet that is 2.5, rounded up to 3.
    QVERIFY(panel->text().startsWith(u"3枚 (20×20)"_s));

    // 原稿用紙, 縦書き, 20×10 in the page setup: the count takes the size.
    testing::ModalDriver setup;
    setup.onNextModal<PageSetupDialog>([](PageSetupDialog *dialog) -> QString {
        auto *sheets = dialog->findChild<QRadioButton *>(u"SheetsModeButton"_s);
        auto *size = dialog->findChild<QComboBox *>(u"SheetSizeCombo"_s);
        if (!sheets || !size) return u"no sheet fields"_s;
        sheets->click();
        // The text must match exactly, full-width brackets included; findText() otherwise gives
        // -1, which leaves the combo box without a selection.
        size->setCurrentIndex(size->findText(u"20×10（200字詰め）"_s));
        dialog->accept();
        return {};
    });
    click(form, u"PreviewButton"_s);
    QVERIFY2(setup.failure().isEmpty(), qPrintable(setup.failure()));
    QCOMPARE(printer(form)->Setup.Mode, PrintMode::Sheets);
    // The callback does not touch the writing direction, so vertical must already hold or come
    // with the sheets mode.
    QVERIFY(printer(form)->Setup.Vertical);
    // The size stands in the panel, or in its tooltip when the panel is too narrow for it.
    QVERIFY2(panel->text().startsWith(u"5枚 "_s), qPrintable(panel->text()));
    QVERIFY2((panel->text() + panel->toolTip()).contains(u"20×10"_s), qPrintable(panel->text() + panel->toolTip()));

    // The preview shows those five sheets.
    testing::ModalDriver driver;
    int pages = 0;
    driver.onNextModal<QPrintPreviewDialog>([&](QPrintPreviewDialog *dialog) -> QString {
        auto *view = dialog->findChild<QPrintPreviewWidget *>();
        if (!view) return u"no preview widget"_s;
        pages = view->pageCount();
        dialog->reject();
        return {};
    });
    click(form, u"PrintButton"_s);
    QVERIFY2(driver.failure().isEmpty(), qPrintable(driver.failure()));
    QCOMPARE(pages, 5);
    QVERIFY(dialogs.prompts().isEmpty());
}

// Supplies the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(tst_PrintWindow)
#include "tst_printwindow.moc"
