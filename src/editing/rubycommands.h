#pragma once

#include <QObject>
#include <functional>
#include <span>

class QMenu;
class QTextCursor;
class QWidget;

namespace tovi {

class Dialogs;
class Editor;
class RubyDialog;
namespace annotation {
enum class Emphasis;
}

// The commands of the 書式 menu on the base text's annotations: ルビ (its dialog, which sets a
// ruby over the selection or edits the ruby the caret is in), ルビを外す, 縦中横 (on and off),
// the kinds of 傍点 and 傍点を外す. Each acts on the page view's selection, which is the
// selection every view shares, and is one undo step.
// Owns: the ruby dialog RubyDialog1 and the items of the 傍点 submenu.
// Borrows from the frame: the editor, the window (the dialog's parent), the empty submenu
// Emphasis1, and the frame's handlers by name through run (for the submenu's items).
class RubyCommands : public QObject {
    Q_OBJECT
public:
    struct Controls {
        Editor *editor = nullptr;
        QWidget *window = nullptr;
        QMenu *emphasisMenu = nullptr;            // Emphasis1, filled here
        std::function<void(const QString &)> run; // runs a handler of the frame by name
    };

    RubyCommands(Dialogs &dialogs, const Controls &controls, QObject *parent = nullptr);

    void RubyClick();
    void RubyRemoveClick();
    void UprightClick();
    void EmphasisSesameClick();
    void EmphasisDotClick();
    void EmphasisCircleClick();
    void EmphasisUnderDotClick();
    void EmphasisRemoveClick();

    // The handlers the command tables and the 傍点 submenu name, for the frame to register.
    struct Handler {
        const char *name;
        void (RubyCommands::*member)();
    };
    static std::span<const Handler> handlers();

    // The most characters a 縦中横 run takes.
    static constexpr int kMostUprightCharacters = 4;

    RubyDialog *RubyDialog1 = nullptr;

private:
    void emphasize(annotation::Emphasis kind);

    Dialogs &m_dialogs;
    Controls m_c;
};

} // namespace tovi
