#pragma once

#include <QObject>
#include <functional>
#include <span>

class QWidget;

namespace tovi {

class Dialogs;
class Manuscript;
class PreviewPrinter;
class SheetCount;

// The two print commands of the toolbar: page setup and preview-and-print.
// Owns: PreviewPrinter1 with its page settings for the run, and the progress shown while a
// long document is laid out or painted.
// Borrows from the frame: the manuscript, whose document is printed (never changed), the window
// the dialogs stand over, and the 原稿用紙 count, whose sheet size and rules the sheets are
// printed with and whose size the page setup dialog may change.
class Printing : public QObject {
    Q_OBJECT
public:
    struct Controls {
        Manuscript *manuscript = nullptr;
        QWidget *window = nullptr;
        SheetCount *sheetCount = nullptr;
        std::function<QString()> fileName; // the document's path, empty when untitled
    };

    Printing(Dialogs &dialogs, const Controls &controls, QObject *parent = nullptr);

    PreviewPrinter *PreviewPrinter1 = nullptr;

    void PreviewButtonClick();
    void PrintButtonClick();
    // 指定一覧を印刷: the 指定紙, through the print dialog (and so to PDF as well).
    void InstructionSheetClick();

    // The handlers the command tables name, for the frame to register.
    struct Handler {
        const char *name;
        void (Printing::*member)();
    };
    static std::span<const Handler> handlers();

private:
    void takeSheetSettings(); // the count's sheet and rules, and the file name, into the printer

    Dialogs &m_dialogs;
    Controls m_c;
};

} // namespace tovi
