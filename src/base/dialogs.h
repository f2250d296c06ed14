#pragma once

#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace tovi {

enum class Button : unsigned { Yes = 1, No = 2, Ok = 4, Cancel = 8 };
Q_DECLARE_FLAGS(Buttons, Button)
Q_DECLARE_OPERATORS_FOR_FLAGS(Buttons)

using Answer = Button;

enum class QuestionKind {
    Information,  // caption "情報", information icon
    Confirmation, // caption "確認", question icon
};

// A modal question centred on the screen. Default button: OK when present, else Yes.
// Escape: Cancel when present, else No, else OK. Closing the box counts as Escape.
struct Question {
    QuestionKind kind = QuestionKind::Information;
    QString text;
    Buttons buttons;

    QString caption() const;
    Answer defaultAnswer() const;
    Answer escapeAnswer() const;
};

// The settings of one open or save dialog.
struct FileDialog {
    QString filter;     // "説明|*.EXT|説明|*.EXT"; the first pair is selected when it opens
    QString defaultExt; // "RTF", added when the typed name has none (see typedFilePath)
    QString initialDir; // empty: the platform's default
    bool overwritePrompt = false;
    QString title;

    // The filter in Qt's form ("説明 (*.EXT);;…").
    QString qtFilter() const;
};

// The path that a name typed into a file dialog stands for, in folder. The name is taken as
// typed (quotes and all); a name without an extension gets the default one: Open takes the
// name as it stands when such a file or folder exists, else the file with the default
// extension in any case, else the name with the extension in lower case; Save adds the
// extension in lower case unless the name is a folder.
enum class FileDialogMode { Open, Save };
QString typedFilePath(const QString &folder, const QString &typed, const QString &defaultExt,
                      FileDialogMode mode);

// One recovery copy left behind by a window that no longer runs.
struct RecoveryOffer {
    QString id;
    QString originalName; // empty: an untitled document
    QDateTime time;
    bool readable = true; // false: the copy is missing or not a document
};

// What the user chose in the recovery dialog, for one of the offers shown.
enum class RecoveryAnswer { Restore, Discard, Later };
struct RecoveryChoice {
    RecoveryAnswer answer = RecoveryAnswer::Later;
    int offer = -1; // index into the list shown
};

// Every modal question, notice, input box, file dialog and error box of the program goes
// through one object of this kind, so that tests can answer them from a script.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual Answer ask(const Question &question) = 0;
    Answer ask(QuestionKind kind, const QString &text, Buttons buttons)
    {
        return ask(Question{kind, text, buttons});
    }

    // A plain notice: the application title as caption, no icon, one OK button.
    virtual void notice(const QString &text) = 0;

    // std::nullopt when cancelled.
    virtual std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                            const QString &value) = 0;

    // An input box whose field shows dots for what is typed; empty at start.
    virtual std::optional<QString> passwordBox(const QString &caption, const QString &prompt)
    {
        return inputBox(caption, prompt, QString());
    }

    // The chosen path, or std::nullopt when cancelled. Choosing a file makes its folder the
    // process's current folder, as the common dialogs do when not told to keep it.
    std::optional<QString> openFileName(const FileDialog &dialog);
    std::optional<QString> saveFileName(const FileDialog &dialog);

    // The standard error box: errorBoxText(message), the application title, the error icon.
    virtual void errorBox(const QString &message) = 0;
    // The recovery copies found at start, newest first: 復元 / 破棄 for the selected one, or
    // 後で for all. Closing the dialog is 後で.
    virtual RecoveryChoice chooseRecovery(const QList<RecoveryOffer> &offers) = 0;

protected:
    virtual std::optional<QString> chooseOpenFile(const FileDialog &dialog) = 0;
    virtual std::optional<QString> chooseSaveFile(const FileDialog &dialog) = 0;
};

// The real dialogs of the platform.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    using Dialogs::ask;
    Answer ask(const Question &question) override;
    void notice(const QString &text) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &value) override;
    std::optional<QString> passwordBox(const QString &caption, const QString &prompt) override;
    void errorBox(const QString &message) override;
    RecoveryChoice chooseRecovery(const QList<RecoveryOffer> &offers) override;

protected:
    std::optional<QString> chooseOpenFile(const FileDialog &dialog) override;
    std::optional<QString> chooseSaveFile(const FileDialog &dialog) override;

private:
    QWidget *m_parent;
};

} // namespace tovi
