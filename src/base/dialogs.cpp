/*
 * Puts questions, recovery offers, messages, text prompts and file choices to the user as modal Qt
 * dialogs and turns the outcome into plain values. The public file calls in Dialogs delegate the
 * choosing and then move the process's current directory; QtDialogs supplies the choosing through
 * a file dialog that resolves the typed name itself. There the name passes through typedFilePath,
 * then the folder and overwrite checks, and is kept until the dialog has closed. A cancelled
 * prompt or file choice comes back as nullopt.
 */
#include "dialogs.h"

#include "error.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringList>

namespace tovi {

QString Question::caption() const
{
    return kind == QuestionKind::Information ? QStringLiteral("情報") : QStringLiteral("確認");
}

Answer Question::defaultAnswer() const
{
    return buttons.testFlag(Button::Ok) ? Button::Ok : Button::Yes;
}

// Cancel wins over No, so closing a Yes/No/Cancel question leaves it undecided instead of
// answering it with a refusal.
Answer Question::escapeAnswer() const
{
    if (buttons.testFlag(Button::Cancel)) return Button::Cancel;
    if (buttons.testFlag(Button::No)) return Button::No;
    return Button::Ok;
}

// Turns "label|patterns" pairs into Qt's list: "Text (*.txt)|*.txt;*.log" becomes "Text (*.txt)
// (*.txt *.log)", because the label's own parenthesis lacks the full pattern list. A last part
// without a partner is dropped.
QString FileDialog::qtFilter() const
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString entry = parts[i];
        // Qt reads the patterns from the last parenthesis of the text.
        if (!entry.endsWith(QLatin1Char(')')) || !entry.contains(patterns))
            entry += QStringLiteral(" (") + patterns + QLatin1Char(')');
        out << entry;
    }
    return out.join(QStringLiteral(";;"));
}

// Changes the current directory of the whole process, so relative paths resolve against the chosen
// file's folder afterwards. A cancelled choice leaves it alone.
static void enterFolderOf(const std::optional<QString> &path)
{
    if (path) QDir::setCurrent(QFileInfo(*path).absolutePath());
}

std::optional<QString> Dialogs::openFileName(const FileDialog &dialog)
{
    auto path = chooseOpenFile(dialog);
    enterFolderOf(path);
    return path;
}

std::optional<QString> Dialogs::saveFileName(const FileDialog &dialog)
{
    auto path = chooseSaveFile(dialog);
    enterFolderOf(path);
    return path;
}

static void centreOnScreen(QWidget *box)
{
    // The size has to be settled before the move, since the centre is worked out from it.
    box->adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r = box->frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        box->move(r.topLeft());
    }
}

Answer QtDialogs::ask(const Question &question)
{
    QMessageBox box(question.kind == QuestionKind::Information ? QMessageBox::Information
                                                                : QMessageBox::Question,
                    question.caption(), question.text, QMessageBox::NoButton, m_parent);
    // One table serves both directions: it adds the requested buttons, then maps the clicked one
    // back to its answer.
    struct Row { Button button; QMessageBox::StandardButton standard; };
    const Row rows[] = {{Button::Yes, QMessageBox::Yes}, {Button::No, QMessageBox::No},
                        {Button::Ok, QMessageBox::Ok}, {Button::Cancel, QMessageBox::Cancel}};
    for (const Row &row : rows) {
        if (!question.buttons.testFlag(row.button)) continue;
        QPushButton *b = box.addButton(row.standard);
        if (row.button == question.defaultAnswer()) box.setDefaultButton(b);
        if (row.button == question.escapeAnswer()) box.setEscapeButton(b);
    }
    centreOnScreen(&box);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // Closing the box without a button counts as the escape answer.
    if (!clicked) return question.escapeAnswer();
    for (const Row &row : rows)
        if (box.button(row.standard) == clicked) return row.button;
    return question.escapeAnswer();
}

// Rows are added in the order of offers, so the chosen row number is also the index into offers.
// Closing the dialog without a button returns a default-constructed choice.
RecoveryChoice QtDialogs::chooseRecovery(const QList<RecoveryOffer> &offers)
{
    QDialog dialog(m_parent);
    dialog.setObjectName(QStringLiteral("RecoveryDialog"));
    dialog.setWindowTitle(QStringLiteral("文書の回復"));
    auto *column = new QVBoxLayout(&dialog);
    auto *label = new QLabel(QStringLiteral("前回、保存されないまま終わった文書があります。"), &dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("RecoveryList"));
    list->setAccessibleName(QStringLiteral("回復できる文書"));
    list->setMinimumWidth(520);
    label->setBuddy(list);
    for (const RecoveryOffer &o : offers) {
        const QString name = o.originalName.isEmpty() ? QStringLiteral("（無題）") : o.originalName;
        QString line = QStringLiteral("%1　%2").arg(name, o.time.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
        if (!o.readable) line += QStringLiteral("　（読めません）");
        list->addItem(line);
    }
    list->setCurrentRow(0);
    auto *buttons = new QHBoxLayout;
    RecoveryChoice choice;
    auto add = [&](const QString &caption, const char *name, RecoveryAnswer answer) {
        auto *b = new QPushButton(caption, &dialog);
        b->setObjectName(QString::fromLatin1(name));
        // The locals are captured by reference, which holds because exec() runs inside this
        // function; answer is a parameter of add, gone once add returns, so it is copied.
        QObject::connect(b, &QPushButton::clicked, &dialog, [&, answer] {
            choice = {answer, list->currentRow()};
            dialog.accept();
        });
        buttons->addWidget(b);
        return b;
    };
    QPushButton *restore = add(QStringLiteral("復元"), "RestoreButton", RecoveryAnswer::Restore);
    add(QStringLiteral("破棄"), "DiscardButton", RecoveryAnswer::Discard);
    add(QStringLiteral("後で"), "LaterButton", RecoveryAnswer::Later);
    restore->setDefault(true);
    // A copy that cannot be read can only be discarded or kept.
    QObject::connect(list, &QListWidget::currentRowChanged, restore,
                     [&](int row) { restore->setEnabled(row >= 0 && offers[row].readable); });
    // Row 0 was selected before the signal was connected, so the first state is set by hand.
    // value(0) also copes with an empty list, where offers[0] would not.
    restore->setEnabled(offers.value(0).readable);
    column->addWidget(label);
    column->addWidget(list);
    column->addLayout(buttons);
    centreOnScreen(&dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return choice;
}

void QtDialogs::notice(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, m_parent);
    centreOnScreen(&box);
    box.exec();
}

std::optional<QString> QtDialogs::inputBox(const QString &caption, const QString &prompt,
                                           const QString &value)
{
    bool ok = false;
    QString text = QInputDialog::getText(m_parent, caption, prompt, QLineEdit::Normal, value, &ok);
    // Cancelling gives nullopt, while confirming an empty field gives an empty string; callers can
    // tell the two apart.
    if (!ok) return std::nullopt;
    return text;
}

std::optional<QString> QtDialogs::passwordBox(const QString &caption, const QString &prompt)
{
    bool ok = false;
    QString text = QInputDialog::getText(m_parent, caption, prompt, QLineEdit::Password, QString(), &ok);
    if (!ok) return std::nullopt;
    return text;
}

void QtDialogs::errorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                    errorBoxText(message), QMessageBox::Ok, m_parent);
    centreOnScreen(&box);
    box.exec();
}

// Resolves a typed name to a full path. With extension "RTF", "fmt" saves as fmt.rtf; when
// opening, an existing file named exactly "fmt" wins, then one that matches with the extension in
// whatever case. A folder comes back without an extension, so the caller can recognise it.
QString typedFilePath(const QString &folder, const QString &typed, const QString &defaultExt,
                      FileDialogMode mode)
{
    QString name = typed;
    if (name == u"~" || name.startsWith(QStringLiteral("~/"))) {
        // A file or folder in the current listing that is really called "~" takes precedence over
        // the home directory. Otherwise "~/a.txt" keeps "/a.txt" behind the home path.
        if (!QFileInfo::exists(QDir(folder).absoluteFilePath(name)))
            name = QDir::homePath() + name.mid(1);
    }
    // An absolute name ignores folder; cleanPath then resolves "." and ".." parts.
    const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(name));
    const QFileInfo info(path);
    // A dot anywhere in the file name counts as an extension, so "ver1.2" is left as typed.
    if (defaultExt.isEmpty() || info.fileName().contains(QLatin1Char('.')) || info.isDir()) return path;
    if (mode == FileDialogMode::Save) return path + QLatin1Char('.') + defaultExt.toLower();
    if (info.exists()) return path;
    // Case-sensitive file systems: "fmt" finds fmt.rtf as well as fmt.RTF. The wanted name
    // may hold wildcard characters, so the folder is compared entry by entry.
    const QString wanted = info.fileName() + QLatin1Char('.') + defaultExt;
    const QStringList entries = info.dir().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QStringList matches;
    for (const QString &entry : entries)
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0) matches << entry;
    // Nothing matches, so the path names a file that does not exist, and the caller gets it in the
    // form a save would use.
    if (matches.isEmpty()) return path + QLatin1Char('.') + defaultExt.toLower();
    // Several files may differ only in case: the extension as given is preferred, then its
    // lower-case form, then the first by name. Typing "fmt" where only FMT.rtf exists reaches that
    // last case.
    for (const QString &preferred : {wanted, info.fileName() + QLatin1Char('.') + defaultExt.toLower()})
        if (matches.contains(preferred)) return info.dir().filePath(preferred);
    return info.dir().filePath(matches.first());
}

namespace {

// Qt's own dialog reads '"' in the name field as quoting for several files and adds the
// default extension in the case it was given; this one takes the name as typed instead.
class FileChooser : public QFileDialog {
public:
    FileChooser(QWidget *parent, const FileDialog &d, AcceptMode mode)
        : QFileDialog(parent, d.title, d.initialDir, d.qtFilter()), m_defaultExt(d.defaultExt)
    {
        setAcceptMode(mode);
        // AnyFile lets a name through that does not exist yet, for opening as well as saving.
        setFileMode(QFileDialog::AnyFile);
        setDefaultSuffix(d.defaultExt);
        setOption(QFileDialog::DontConfirmOverwrite, !d.overwritePrompt);
#ifndef Q_OS_WIN
        // The typed name is read below from Qt's own name field.
        setOption(QFileDialog::DontUseNativeDialog, true);
#endif
    }

    QString chosen() const { return m_chosen; }

    // Runs when the user confirms. An empty name, a folder or a declined overwrite returns without
    // closing the dialog; otherwise the path is stored first and the dialog closed after.
    void accept() override
    {
        // This is the object name inside Qt's own widget dialog. A native dialog has no such
        // child, and then Qt's handling and its first selected file are used.
        auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            QFileDialog::accept();
            if (result() == Accepted && !selectedFiles().isEmpty()) m_chosen = selectedFiles().first();
            return;
        }
        const QString typed = edit->text();
        if (typed.isEmpty()) return;
        const FileDialogMode mode = acceptMode() == AcceptOpen ? FileDialogMode::Open : FileDialogMode::Save;
        const QString path = typedFilePath(directory().absolutePath(), typed, m_defaultExt, mode);
        const QFileInfo info(path);
        // Typing a folder's name browses into it instead of choosing it.
        if (info.isDir()) {
            setDirectory(path);
            edit->clear();
            return;
        }
        if (mode == FileDialogMode::Save && info.exists() && !testOption(DontConfirmOverwrite)) {
            // Qt's own question, in Qt's own translation.
            const QString text = QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName());
            if (QMessageBox::warning(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) != QMessageBox::Yes)
                return;
        }
        m_chosen = path;
        // Skips QFileDialog::accept, which would interpret the typed text again. The result must
        // therefore be read from chosen(), not from selectedFiles().
        QDialog::accept();
    }

private:
    QString m_defaultExt;
    // Stays empty until a name is accepted; runFileDialog treats empty as cancelled.
    QString m_chosen;
};

} // namespace

static std::optional<QString> runFileDialog(QWidget *parent, const FileDialog &d,
                                            QFileDialog::AcceptMode mode)
{
    FileChooser dlg(parent, d, mode);
    if (dlg.exec() != QDialog::Accepted || dlg.chosen().isEmpty()) return std::nullopt;
    // Qt works with forward slashes internally; callers receive the platform's separators.
    return QDir::toNativeSeparators(dlg.chosen());
}

std::optional<QString> QtDialogs::chooseOpenFile(const FileDialog &dialog)
{
    // The open dialog accepts names of files that do not exist; loading then reports them.
    return runFileDialog(m_parent, dialog, QFileDialog::AcceptOpen);
}

std::optional<QString> QtDialogs::chooseSaveFile(const FileDialog &dialog)
{
    return runFileDialog(m_parent, dialog, QFileDialog::AcceptSave);
}

} // namespace tovi
