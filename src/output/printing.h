#pragma once

#include <QObject>
#include <span>

class QWidget;

namespace tovi {

class Dialogs;
class Editor;
class PreviewPrinter;

// The two print commands of the toolbar: page setup and preview-and-print.
// Owns: PreviewPrinter1 with its page settings for the run, and the progress shown while a
// long document is laid out or painted.
// Borrows from the frame: the editor, whose document is printed (never changed), and the
// window the dialogs stand over.
class Printing : public QObject {
    Q_OBJECT
public:
    struct Controls {
        Editor *editor = nullptr;
        QWidget *window = nullptr;
    };

    Printing(Dialogs &dialogs, const Controls &controls, QObject *parent = nullptr);

    PreviewPrinter *PreviewPrinter1 = nullptr;

    void PreviewButtonClick();
    void PrintButtonClick();

    // The handlers the command tables name, for the frame to register.
    struct Handler {
        const char *name;
        void (Printing::*member)();
    };
    static std::span<const Handler> handlers();

private:
    Dialogs &m_dialogs;
    Controls m_c;
};

} // namespace tovi
