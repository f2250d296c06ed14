#pragma once

#include <QFlags>
#include <QMargins>
#include <QObject>
#include <QStringList>
#include <QTextCursor>
#include <functional>
#include <memory>

class QTextDocument;

namespace tovi {

enum class FindOption : unsigned { WholeWord = 1, MatchCase = 2 };
Q_DECLARE_FLAGS(FindOptions, FindOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(FindOptions)

class ByteMap;

// The manuscript: one QTextDocument with its byte map, its loading and saving, its undo
// stack, undo grouping and modified flag, and the one selection that every view of it follows.
// No widget: conversion, recovery copies, printing and mail read it as it is, and the views
// (Editor) show it. Byte positions count code page 932 bytes (a double-byte character and a
// paragraph break count two); what needs a layout (display lines) is the views'.
class Manuscript : public QObject {
    Q_OBJECT
public:
    explicit Manuscript(QObject *parent = nullptr);
    ~Manuscript() override;

    QTextDocument *document() const { return m_doc; }

    // ---- byte positions ----
    int bytesOf(int docPos) const;
    // A byte position inside a double-byte character (or a break) goes to its start; past the
    // end goes to the end.
    int docOf(int bytePos) const;
    // The whole text with "\r\n" between paragraphs, and its byte length.
    QString text() const;
    int textLength() const;
    // The text of the byte range [start, start + length), breaks as "\r\n".
    QString textRange(int start, int length) const;
    // Text as text() gives it: every break between blocks (a paragraph's, or a table's start
    // and end) and every line break made "\r\n".
    static QString withCrlf(QString text);

    // ---- the shared selection ----
    // Anchor and position in document positions; views report theirs here and follow it.
    // A null cursor while the text is being replaced.
    QTextCursor selection() const { return m_selection; }
    void setSelection(int anchor, int position);
    int selStart() const; // bytes
    int selLength() const;
    QString selText() const;
    void select(int start, int length); // bytes

    // ---- marks over found text ----
    // Ranges every view marks (すべて強調): document positions [start, end), in order, not
    // overlapping. They go with the next change of the text.
    struct Range {
        int start = 0;
        int end = 0;
    };
    const QList<Range> &highlights() const { return m_highlights; }
    void setHighlights(QList<Range> ranges);
    void clearHighlights();

    // ---- find ----
    // Searches toward the end in [start, start + length) (length −1: to the end); the byte
    // position of the match or −1.
    int findText(const QString &what, int start, int length, FindOptions options) const;
    // A search word as the document holds it: every kind of break a paragraph separator.
    static QString searchNeedle(const QString &what);
    // The document position of the first match of needle (from searchNeedle) in [from, to) of
    // the document, or −1. Document positions throughout, so that it also works inside an
    // undo group, where the byte positions wait for the group's end.
    int findInDocument(const QString &needle, int from, int to, FindOptions options) const;

    // ---- state ----
    bool modified() const;
    void setModified(bool modified);
    bool canUndo() const;
    // Edits between beginUndoGroup and the matching endUndoGroup are one undo step. The byte
    // positions catch up with such edits only at the end (the document reports its change
    // then), so views report their caret once, at the end too. Groups nest; UndoGroup pairs
    // the two calls.
    void beginUndoGroup();
    void endUndoGroup();
    bool inUndoGroup() const { return m_undoGroups > 0; }

    // The side margins of the text, kept in the document's root frame; every view shows them.
    QMargins textMargins() const { return m_textMargins; }
    void setTextMargins(const QMargins &margins);

    // ---- files ----
    // Plain-text mode on: code page 932 text. Off: rich text, with a file that is not rich text
    // read as plain text. Errors are tovi::Error with the program's file texts.
    bool plainTextMode() const { return m_plainTextMode; }
    void setPlainTextMode(bool on) { m_plainTextMode = on; }
    void loadFromFile(const QString &path);
    // The kinds of content the last load skipped and a save would lose ("図形",
    // "テキストボックス", "オブジェクト", ...), in Japanese; empty when it kept everything.
    // Every load and clearAll start it afresh.
    QStringList lastLoadSkipped() const { return m_lastLoadSkipped; }
    void saveToFile(const QString &path) const;
    // Writes bytes as the file at path, whole or not at all (an existing file stays as it was
    // when the write fails); errors are tovi::Error with the program's file texts.
    static void writeFile(const QString &path, const QByteArray &bytes);
    // How many characters the last save wrote as '?' because code page 932 has no bytes for
    // them (and no best fit); 0 after a rich-text save or a failed one.
    int lastSaveLostCharacters() const { return m_lastSaveLost; }
    void clearAll(); // deletes all text and clears the modified flag
    // The whole text replaced by unformatted text, and no undo step.
    void replaceAllText(const QString &text);
    // Refills the document through fill, as one load: no undo step, modified flag clear.
    void replaceDocument(const std::function<void(QTextDocument *)> &fill);
    bool replacing() const { return m_replacing; }

Q_SIGNALS:
    // Any change of the text or its formatting. A load or clearAll reports it once, when
    // the modified flag is already clear.
    void changed();
    // The shared selection's anchor or position moved.
    void selectionMoved();
    // The outermost undo group ended: views report their caret.
    void undoGroupEnded();
    // The marks over found text came or went.
    void highlightsChanged();
    // A refill begins: views drop their caret until refillEnded, when the caret goes to the
    // start. refilled follows a refill that completed, after changed.
    void refillStarting();
    void refillEnded();
    void refilled();

private:
    void applyTextMargins();

    QTextDocument *m_doc;
    std::unique_ptr<ByteMap> m_bytes;
    QTextCursor m_selection;
    QList<Range> m_highlights;
    QTextCursor m_groupCursor; // the cursor the outermost undo group's edit block began on
    bool m_plainTextMode = false;
    mutable int m_lastSaveLost = 0;
    QStringList m_lastLoadSkipped;
    // The margins of the text in the root frame; the bottom edge stays open.
    QMargins m_textMargins{6, 0, 6, 0};
    bool m_applyingMargins = false;
    int m_undoGroups = 0;
    int m_groupUndoItems = 0; // the undo stack's items when the outermost group began
    bool m_replacing = false; // inside replaceDocument
};

// Makes the edits of a scope one undo step, also when the scope is left by an error. Takes the
// model or anything that shows one (an Editor).
class UndoGroup {
public:
    explicit UndoGroup(Manuscript &model) : m_model(model) { m_model.beginUndoGroup(); }
    template <class View> explicit UndoGroup(View &view) : UndoGroup(*view.manuscript()) {}
    ~UndoGroup() { m_model.endUndoGroup(); }
    UndoGroup(const UndoGroup &) = delete;
    UndoGroup &operator=(const UndoGroup &) = delete;

private:
    Manuscript &m_model;
};

} // namespace tovi
