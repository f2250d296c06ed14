#include "printing.h"

#include "pagesetupdialog.h"
#include "instructionsheet.h"
#include "previewprinter.h"
#include "base/guard.h"
#include "markup/sheetcount.h"
#include "markup/sheetcounter.h"
#include "richtext/manuscript.h"

#include <QElapsedTimer>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace tovi {
namespace {

const Printing::Handler kHandlers[] = {
    {"PreviewButtonClick", &Printing::PreviewButtonClick},
    {"PrintButtonClick", &Printing::PrintButtonClick},
    {"InstructionSheetClick", &Printing::InstructionSheetClick},
};

// After this long a layout or printing shows how far it has come, with a way to stop it.
constexpr int kProgressAfterMs = 400;

} // namespace

std::span<const Printing::Handler> Printing::handlers()
{
    return kHandlers;
}

Printing::Printing(Dialogs &dialogs, const Controls &controls, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_c(controls)
{
    PreviewPrinter1 = new PreviewPrinter(this);
}

void Printing::takeSheetSettings()
{
    if (m_c.sheetCount) {
        PreviewPrinter1->Setup.Sheet = m_c.sheetCount->counter()->size();
        PreviewPrinter1->Setup.Rules = m_c.sheetCount->counter()->rules();
    }
    PreviewPrinter1->DocumentName = m_c.fileName ? m_c.fileName() : QString();
}

void Printing::PreviewButtonClick()
{
    takeSheetSettings();
    PageSetupDialog dialog(PreviewPrinter1->Setup, m_c.window);
    dialog.setPrinterSetup([this](QWidget *parent) {
        runGuarded(m_dialogs, [&] {
            QPrinter printer(QPrinter::HighResolution);
            printer.setPageLayout(PreviewPrinter1->sheet());
            QPageSetupDialog setup(&printer, parent);
            setup.exec();
        });
    });
    if (dialog.exec() != QDialog::Accepted) return;
    PreviewPrinter1->Setup = dialog.settings();
    // One sheet size for the count and the print: a size chosen here is the count's too.
    if (m_c.sheetCount && PreviewPrinter1->Setup.Sheet != m_c.sheetCount->counter()->size())
        m_c.sheetCount->setSize(PreviewPrinter1->Setup.Sheet);
}

void Printing::PrintButtonClick()
{
    // A long manuscript takes a while to lay out and to paint: past a moment the window says
    // how far it has come and offers to stop.
    takeSheetSettings();
    QPointer<QProgressDialog> shown;
    QElapsedTimer clock;
    clock.start();
    PreviewPrinter1->progress = [&](int done, int total) {
        if (done >= total) {
            // The layout is done; the painting that follows gets a moment of its own.
            delete shown;
            clock.restart();
            return true;
        }
        if (!shown) {
            if (clock.elapsed() < kProgressAfterMs) return true;
            shown = new QProgressDialog(QStringLiteral("ページを組んでいます…"), QStringLiteral("キャンセル"), 0, total,
                                        m_c.window);
            shown->setObjectName(QStringLiteral("PrintProgress"));
            shown->setWindowTitle(QStringLiteral("印刷"));
            shown->setWindowModality(Qt::WindowModal);
            shown->setMinimumDuration(0);
            shown->setAutoClose(false);
            shown->setAutoReset(false);
        }
        shown->setMaximum(total);
        shown->setValue(done);
        return !shown->wasCanceled();
    };
    PreviewPrinter1->Preview(*m_c.manuscript->document(), m_c.window);
    PreviewPrinter1->progress = {};
    delete shown;
}

void Printing::InstructionSheetClick()
{
    // The pages and sheets of the 指定紙 are those the manuscript prints on now.
    takeSheetSettings();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(PreviewPrinter1->sheet());
    QPrintDialog dialog(&printer, m_c.window);
    dialog.setObjectName(QStringLiteral("InstructionSheetPrint"));
    dialog.setWindowTitle(QStringLiteral("指定一覧を印刷"));
    if (dialog.exec() != QDialog::Accepted) return;
    InstructionSheet sheet;
    sheet.documentName = m_c.fileName ? m_c.fileName() : QString();
    sheet.date = QDate::currentDate();
    printInstructionSheet(*m_c.manuscript->document(), *PreviewPrinter1, sheet, &printer);
}

} // namespace tovi
