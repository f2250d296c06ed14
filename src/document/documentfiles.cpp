/*
 * Moves one document between the editor and its files, asking through the dialogs service before
 * text is replaced or a chosen rich text file is overwritten. Loads run through readFile, after
 * which the name is set where it should change and unread content is reported; rich text saves end
 * in writeDocument. CurrentFileName is the shared state: save() compares it with the untitled
 * marker to choose between writing at once and asking for a path. Load and save errors travel to
 * the caller as exceptions, except in FormCloseQuery, which shows them itself.
 */
#include "documentfiles.h"

#include "base/error.h"
#include "base/statuspanel.h"
#include "recentfiles.h"
#include "richtext/aozora.h"
#include "richtext/editor.h"
#include "richtext/manuscript.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QWidget>

namespace tovi {
namespace {

const QString kNotSaved = QStringLiteral("このテキストを保存しなくていいですか？");
const QString kSaveChanges = QStringLiteral("テキストが変更されてるけど保存しますか？");
const QString kSaveBeforeDrop = QStringLiteral("文書が変更されてるんだけど保存しますか？");
const QString kOverwrite = QStringLiteral("テキストを上書きしてもいいですか？");
const QString kUnreadContent = QStringLiteral("読み込めない内容がありました（%1）。保存するとこの部分は失われます");
const QString kLostCharacters = QStringLiteral("シフトJISにない %1 文字は「?」で保存しました");
const QString kRubiesAsNotation = QStringLiteral("ルビ %1 個は青空文庫形式（｜親文字《ルビ》）で書き出しました");
const QString kNotationInUnicode =
    QStringLiteral("シフトJISにない文字があるので、UTF-8（BOM 付き）で書き出しました");
const QString kReadAsNotation =
    QStringLiteral("このファイルには青空文庫形式の注記（ルビの《》や［＃…］）があります。ルビや傍点として読み込みますか？");

} // namespace

DocumentFiles::DocumentFiles(Dialogs &dialogs, const Controls &controls, QObject *parent)
    : QObject(parent), HistoryMenu1(new RecentFiles(this)), m_dialogs(dialogs), m_c(controls)
{
    OpenDialog = {QStringLiteral("リッチテキストファイル (*.RTF)|*.RTF|テキストファイル(*.TXT)|*.TXT"),
                  QStringLiteral("RTF"), {}, false, {}};
    SaveDialog = {QStringLiteral("リッチテキストファイル (*.RTF)|*.RTF"), QStringLiteral("RTF"), {}, true, {}};
    SaveDialog1 = {QStringLiteral("テキストファイル(*.TXT)|*.TXT"), QStringLiteral("TXT"), {}, true, {}};
    SaveDialog2 = {QStringLiteral("テキストファイル(*.TXT)|*.TXT"), QStringLiteral("TXT"), {}, true,
                   QStringLiteral("青空文庫形式で書き出す")};

    HistoryMenu1->setObjectName(QStringLiteral("HistoryMenu1"));
    HistoryMenu1->setKeyName(QStringLiteral("Software\\tovi"));
    HistoryMenu1->setDialogs(&m_dialogs);
    HistoryMenu1->setSelectionHandler([this](const QString &path) { return HistoryMenu1HistorySelected(path); });
    HistoryMenu1->setTargetMenu(m_c.fileMenu);
    // Activation comes last because it reads the stored list and builds the menu entries, which
    // need the key and the target menu set above.
    HistoryMenu1->setActive(true);
}

DocumentFiles::~DocumentFiles() = default;

void DocumentFiles::ApplyFileName(const QString &name)
{
    CurrentFileName = name;
    // "[*]" in a title is Qt's place for the modified mark; doubled it shows as itself.
    QString shown = name;
    shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    // The two-argument arg fills both places in one pass, so a path that itself contains "%2" is
    // shown unchanged.
    m_c.window->setWindowTitle(QStringLiteral("%1 - %2").arg(shown, QApplication::applicationDisplayName()));
}

void DocumentFiles::ShowModifiedState(bool modified)
{
    showPanelText(m_c.modifiedPanel, modified ? QStringLiteral("変更あり") : QStringLiteral("変更なし"));
}

void DocumentFiles::RichEditChange()
{
    ShowModifiedState(m_c.editor->modified());
    const bool canUndo = m_c.editor->canUndo();
    m_c.undoButton->setEnabled(canUndo);
    m_c.undoItem->setEnabled(canUndo);
}

bool DocumentFiles::goOnAfter(Answer answer)
{
    if (answer == Answer::Cancel) return false;
    if (answer == Answer::Yes) return save();
    return true;
}

void DocumentFiles::FileNew()
{
    // kNotSaved asks whether it is fine not to save, so Yes discards the text and the other answer
    // saves it, the reverse of kSaveChanges.
    if (m_dialogs.ask(QuestionKind::Information, kNotSaved, Button::Yes | Button::No) == Answer::Yes)
        m_c.editor->clearAll();
    else
        FileSave();
    ApplyFileName(untitledMarker());
}

void DocumentFiles::FileOpen()
{
    if (m_c.editor->modified() &&
        !goOnAfter(m_dialogs.ask(QuestionKind::Information, kSaveChanges, Button::Yes | Button::No | Button::Cancel)))
        return;
    // Read after the question, since a Yes has already saved and cleared the flag: Yes gives false
    // here, No gives true. A failed load puts this value back.
    const bool wasModified = m_c.editor->modified();
    const auto path = m_dialogs.openFileName(OpenDialog);
    if (!path) return;
    try {
        loadDocument(*path);
        m_c.editor->setModified(false);
    } catch (const Error &) {
        m_c.editor->setModified(wasModified);
        throw;
    }
    // Reached only after a load that did not throw, so a cancelled or failed open adds no entry.
    HistoryMenu1->add(*path);
}

void DocumentFiles::readFile(const QString &path)
{
    m_c.editor->setPlainTextMode(false);
    m_c.editor->loadFromFile(path);
    // Plain text that holds 青空文庫 notation may be meant as marks or as text: the user says.
    Manuscript &model = *m_c.editor->manuscript();
    // The tests run from left to right, so the question appears only for a plain text file that
    // holds notation; on No the text stays as it was loaded.
    if (aozora::isPlainTextFile(path) && aozora::holdsNotation(model.text()) &&
        m_dialogs.ask(QuestionKind::Confirmation, kReadAsNotation, Button::Yes | Button::No) == Answer::Yes)
        aozora::rereadAsNotation(model);
}

// The name is applied after the read, so a read that throws leaves CurrentFileName and the caption
// on the previous document.
void DocumentFiles::loadDocument(const QString &path)
{
    readFile(path);
    ApplyFileName(path);
    ReportUnreadContent();
}

// CurrentFileName is left alone; while it is the untitled marker, Save asks for a path instead of
// writing over the file read here.
void DocumentFiles::loadUntitled(const QString &path)
{
    readFile(path);
    ReportUnreadContent();
}

void DocumentFiles::restoreRecovered(const QString &copy, const QString &originalName)
{
    m_c.editor->setPlainTextMode(false);
    m_c.editor->loadFromFile(copy);
    // The name is the original's and not the copy's, so a later Save writes to the original path;
    // with an empty name it goes through Save As.
    ApplyFileName(originalName.isEmpty() ? untitledMarker() : originalName);
    m_c.editor->setModified(true);
    ShowModifiedState(true);
    ReportUnreadContent();
}

void DocumentFiles::ReportUnreadContent()
{
    const QStringList skipped = m_c.editor->lastLoadSkipped();
    if (!skipped.isEmpty() && m_c.statusBar)
        m_c.statusBar->showMessage(kUnreadContent.arg(skipped.join(QStringLiteral("、"))));
}

void DocumentFiles::writeDocument(const QString &path)
{
    m_c.editor->setPlainTextMode(false);
    // If this throws, the name and the modified flag keep their old values and the text still
    // counts as unsaved.
    m_c.editor->saveToFile(path);
    ApplyFileName(path);
    m_c.editor->setModified(false);
    ShowModifiedState(false);
}

void DocumentFiles::FileSave()
{
    save();
}

bool DocumentFiles::save()
{
    if (untitled()) return saveAs();
    writeDocument(CurrentFileName);
    return true;
}

void DocumentFiles::FileSaveAs()
{
    saveAs();
}

// False means that no path was chosen or that overwriting was not confirmed, where No and Cancel
// count alike; a failed write throws instead.
bool DocumentFiles::saveAs()
{
    const auto path = m_dialogs.saveFileName(SaveDialog);
    if (!path) return false;
    if (QFileInfo::exists(*path) &&
        m_dialogs.ask(QuestionKind::Confirmation, kOverwrite, Button::Yes | Button::No | Button::Cancel) != Answer::Yes)
        return false;
    writeDocument(*path);
    return true;
}

// An export: the document keeps its name, and plain text mode is on only during the write. Both
// the normal and the throwing path must switch it off again.
void DocumentFiles::txtSaveClick()
{
    const auto path = m_dialogs.saveFileName(SaveDialog1);
    if (!path) return;
    m_c.editor->setPlainTextMode(true);
    try {
        m_c.editor->saveToFile(*path);
    } catch (...) {
        m_c.editor->setPlainTextMode(false);
        throw;
    }
    m_c.editor->setPlainTextMode(false);
    // The plain text carries each ruby in notation; the message says so, so that a reading
    // that looks odd in the file is not taken for a fault.
    QStringList message;
    if (const int rubies = aozora::rubyCount(m_c.editor->manuscript()->document())) message << kRubiesAsNotation.arg(rubies);
    if (const int lost = m_c.editor->lastSaveLostCharacters()) message << kLostCharacters.arg(lost);
    // With 2 rubies and 3 lost characters both sentences appear, joined by 。; with neither, the
    // status line keeps what it showed.
    if (!message.isEmpty() && m_c.statusBar) m_c.statusBar->showMessage(message.join(QStringLiteral("。")));
}

void DocumentFiles::aozoraSaveClick()
{
    const auto path = m_dialogs.saveFileName(SaveDialog2);
    if (!path) return;
    bool unicode = false;
    aozora::saveToFile(m_c.editor->manuscript()->document(), *path, &unicode);
    if (m_c.statusBar) {
        if (unicode) m_c.statusBar->showMessage(kNotationInUnicode);
        else m_c.statusBar->clearMessage();
    }
}

void DocumentFiles::FileExit()
{
    m_c.window->close();
}

bool DocumentFiles::FormCloseQuery()
{
    if (!m_c.editor->modified()) return true;
    const Answer answer =
        m_dialogs.ask(QuestionKind::Information, kSaveChanges, Button::Yes | Button::No | Button::Cancel);
    // No returns true and lets the text go; Cancel returns false and keeps the window.
    if (answer != Answer::Yes) return answer == Answer::No;
    try {
        // A Yes whose save did not happen keeps the window, so that no text is lost.
        return save();
    } catch (const Error &e) {
        m_dialogs.errorBox(e.message());
        return false;
    }
}

// The length test precedes the save question, so a path of 260 UTF-16 units throws before anything
// is asked or saved, while 259 passes.
void DocumentFiles::dropFiles(const QStringList &paths)
{
    if (paths.isEmpty()) return;
    const QString path = paths.first();
    // A longer path would be cut to another file's name, which a later Save would overwrite.
    if (path.size() > kMaxDropPath) throw cannotOpenFile(path);
    if (!ConfirmSaveChanges()) return;
    loadDocument(path);
}

bool DocumentFiles::ConfirmSaveChanges()
{
    if (!m_c.editor->modified()) return true;
    return goOnAfter(
        m_dialogs.ask(QuestionKind::Confirmation, kSaveBeforeDrop, Button::Yes | Button::No | Button::Cancel));
}

bool DocumentFiles::HistoryMenu1HistorySelected(const QString &path)
{
    // Ask first, as Open does, so that choosing an entry never drops unsaved text.
    if (m_c.editor->modified() &&
        !goOnAfter(m_dialogs.ask(QuestionKind::Information, kSaveChanges, Button::Yes | Button::No | Button::Cancel)))
        return false;
    loadDocument(path);
    // True makes RecentFiles move the path to the front, so add is not called here as it is in
    // FileOpen.
    return true;
}

} // namespace tovi
