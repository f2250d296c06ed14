#pragma once

#include <QObject>
#include <functional>
#include <span>

class QWidget;

namespace tovi {

class ComparisonWindow;
class Dialogs;
class Editor;

// 比較する: the open document against a version chosen from a file, in the 赤字照合 window.
// Owns: ComparisonWindow1. Borrows from the frame: the editor (the newer version is a copy of
// its text), the window, the document's file name and the frame's way of opening a file as Open
// does.
class CompareCommands : public QObject {
    Q_OBJECT
public:
    struct Controls {
        Editor *editor = nullptr;
        QWidget *window = nullptr;
        std::function<QString()> fileName; // empty while untitled
        std::function<bool(const QString &path)> open;
    };

    CompareCommands(Dialogs &dialogs, const Controls &controls, QObject *parent = nullptr);

    ComparisonWindow *ComparisonWindow1 = nullptr;

    void CompareClick();
    // The chosen file against the open document; the file is the older version.
    void compareWith(const QString &path);

    struct Handler {
        const char *name;
        void (CompareCommands::*member)();
    };
    static std::span<const Handler> handlers();

private:
    Dialogs &m_dialogs;
    Controls m_c;
    QString m_olderPath;
};

} // namespace tovi
