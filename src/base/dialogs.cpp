#include "dialogs.h"

#include "error.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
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

Answer Question::escapeAnswer() const
{
    if (buttons.testFlag(Button::Cancel)) return Button::Cancel;
    if (buttons.testFlag(Button::No)) return Button::No;
    return Button::Ok;
}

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
    if (!clicked) return question.escapeAnswer();
    for (const Row &row : rows)
        if (box.button(row.standard) == clicked) return row.button;
    return question.escapeAnswer();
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

static std::optional<QString> runFileDialog(QWidget *parent, const FileDialog &d,
                                            QFileDialog::AcceptMode mode)
{
    QFileDialog dlg(parent, d.title, d.initialDir, d.qtFilter());
    dlg.setAcceptMode(mode);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(d.defaultExt);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !d.overwritePrompt);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(dlg.selectedFiles().first());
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
