#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

class QAction;
class QTimer;
class QWidget;

namespace tovi {

class CheckPanel;
class Dialogs;
class Editor;
class InstructionList;
class InstructionPanel;
class Proofreader;
struct CheckFinding;

// The 入稿 check and the list of instructions in the window: their side panels, the commands
// that show them, and selecting what they list in the view.
// Owns: CheckPanel1, InstructionPanel1 and the instruction list behind it.
// Borrows from the frame: the editor (its model and the shared selection), the two menu items,
// the frame's way of showing a side panel, and where a position lies on the 原稿用紙.
class CheckCommands : public QObject {
    Q_OBJECT
public:
    struct Controls {
        Editor *editor = nullptr;
        QAction *checkItem = nullptr; // 入稿チェック, checkable
        QAction *listItem = nullptr;  // 指定一覧, checkable
        QWidget *parent = nullptr;    // where the panels live
        std::function<void(QWidget *panel, bool visible)> showPanel;
        // The sheet (from 1) and its line (from 1) of a document position.
        std::function<std::pair<int, int>(int position)> sheetPlace;
        // The manuscript's file, empty while untitled: ignored findings are kept by it.
        std::function<QString()> fileName;
    };

    CheckCommands(Dialogs &dialogs, const Controls &controls, QObject *parent = nullptr);
    ~CheckCommands() override;

    CheckPanel *CheckPanel1 = nullptr;
    InstructionPanel *InstructionPanel1 = nullptr;
    InstructionList *instructions() const { return m_list; }

    void CheckClick();
    void InstructionListClick();

    struct Handler {
        const char *name;
        void (CheckCommands::*member)();
    };
    static std::span<const Handler> handlers();

private:
    void recheck();
    void select(int position, int length);
    void replace(int position, int length, const QString &replacement);
    void ignore(const CheckFinding &finding);
    static QString ignoreKey(const CheckFinding &finding);
    QString ignoreSettingsName() const;
    QStringList ignoredFindings() const;

    Dialogs &m_dialogs;
    Controls m_c;
    InstructionList *m_list = nullptr;
    QTimer *m_recheck = nullptr;
    std::unique_ptr<Proofreader> m_proofreader;
    QStringList m_ignoredUntitled;
};

} // namespace tovi
