#pragma once

#include "base/color.h"
#include "displaylines.h"
#include "manuscript.h"

#include <QFlags>
#include <QStringList>
#include <QTextEdit>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QInputMethodEvent;
class QKeyEvent;
class QMimeData;

namespace tovi {

enum class FontStyle : unsigned { Bold = 1, Italic = 2, Underline = 4 };
Q_DECLARE_FLAGS(FontStyles, FontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(FontStyles)

enum class ParaAlignment { Left, Right, Center };

// The look of one kind of text that the input method is still composing.
struct ImeColor {
    TColor text = clBlack;
    TColor background = clWhite;
    int effects = 0; // bold 1, italic 2, underline 4
    friend bool operator==(const ImeColor &, const ImeColor &) = default;
};
// Indexed by the composition attribute: 0 input, 1 target converted, 2 converted,
// 3 target not converted.
using ImeColors = std::array<ImeColor, 4>;
// A stretch of a composition and its kind, an index into ImeColors.
struct ImeSegment {
    int start, length, kind;
};
// The stretches of a composition by kind, covering all of it, as the input method's
// attributes mark them: the target is the highlighted stretch (converted when it has a
// background), the rest converted beside a target, else input.
std::vector<ImeSegment> imeSegments(const QInputMethodEvent &e);

class LineMap;
class RubyRoom;

// The local files that a drop or a paste carries, as native paths.
QStringList localFiles(const QMimeData *mime);

// The page view of a manuscript: a rich-text editor that shows a Manuscript with Qt's own
// layout. Every position and length it takes or gives counts code page 932 bytes (a
// double-byte character and a paragraph break count two), and lines are display lines,
// numbered from 0. The QTextDocument's own positions stay inside.
// Owns: the caret and selection as this view shows them (following the model's one selection,
// and reporting its own there), scrolling, keys, mouse, input method and its colours, the
// display lines. Shows: the model, its own unless given one; the file, undo and byte-position
// calls of the model are forwarded for callers that speak to the view.
class Editor : public QTextEdit, public DisplayLines {
    Q_OBJECT
public:
    explicit Editor(QWidget *parent = nullptr); // with a model of its own
    explicit Editor(Manuscript *model, QWidget *parent = nullptr);
    ~Editor() override;

    Manuscript *manuscript() const { return m_model; }
    // Shows another model; the one it showed stays as it is (its own stays its child).
    void setManuscript(Manuscript *model);

    // The background of the marks over found text (すべて強調), in every view.
    static QColor highlightColour();

    // Selection. Setting the start leaves an empty selection there; setting the length
    // extends from the start and scrolls the selection into view.
    int selStart() const;
    void setSelStart(int pos);
    int selLength() const;
    void setSelLength(int length);
    void select(int start, int length);

    // Replaces the selection (or inserts at the caret) with text, in the current selection
    // attributes; "\r\n" and "\n" start new paragraphs. The caret ends after the text.
    QString selText() const;
    void setSelText(const QString &text);
    void clearSelection(); // deletes the selected text
    void clearAll() { m_model->clearAll(); } // deletes all text and clears the modified flag

    // The whole text with "\r\n" between paragraphs, and its byte length.
    QString text() const { return m_model->text(); }
    int textLength() const { return m_model->textLength(); }

    // Attributes of the selection, or with an empty selection of the text typed next.
    QString selFontName() const;
    void setSelFontName(const QString &name);
    int selFontSize() const; // points
    void setSelFontSize(int points);
    TColor selColor() const; // clWindowText for the automatic colour
    void setSelColor(TColor color);
    FontStyles selStyle() const;
    void setSelStyle(FontStyles style);
    bool selColorConsistent() const; // the whole selection has one colour

    // Attributes of the selected paragraphs, in points. The left indent is that of the
    // following lines, relative to the first-line indent.
    ParaAlignment paraAlignment() const;
    void setParaAlignment(ParaAlignment alignment);
    int paraFirstIndent() const;
    void setParaFirstIndent(int points);
    int paraLeftIndent() const;
    void setParaLeftIndent(int points);
    int paraRightIndent() const;
    void setParaRightIndent(int points);

    // Display lines.
    int lineCount() const override;
    QString lineText(int line) const override;    // without its line break
    void appendLines(const QString &text);        // as new last lines
    int lineFromChar(int pos) const override;     // −1: the caret's line
    int lineIndex(int line) const override;       // −1: the caret's line; missing line: −1
    void lineScroll(int lines);

    bool modified() const { return m_model->modified(); }
    void setModified(bool modified) { m_model->setModified(modified); }
    bool canUndo() const { return m_model->canUndo(); }
    // Qt's undo and redo, and the selection they leave reported as any other.
    void undo();
    void redo();
    // Edits between beginUndoGroup and the matching endUndoGroup are one undo step (the
    // model's). The byte positions catch up with such edits only at the end, so selChanged
    // waits for it too and then reports the caret once. Groups nest; UndoGroup pairs the two
    // calls.
    void beginUndoGroup() { m_model->beginUndoGroup(); }
    void endUndoGroup() { m_model->endUndoGroup(); }
    // Whether a clipboard format (a MIME type) can be pasted here.
    bool canPaste(const QString &format) const;

    // Searches toward the end in [start, start + length) (length −1: to the end); the byte
    // position of the match or −1.
    int findText(const QString &what, int start, int length, FindOptions options) const
    {
        return m_model->findText(what, start, length, options);
    }
    // Replaces from the selection on, as pressing "replace the selection when accept takes its
    // text, then select the next match" until none is left would, but as one undo step and
    // one layout pass. Matches are found as findText finds them, each search starting behind
    // what the last one selected or inserted; the caret ends where the last search began.
    // Returns the number of replacements.
    int replaceEach(const QString &what, FindOptions options, const QString &with,
                    const std::function<bool(const QString &)> &accept);

    // The formatting rectangle in the editor's client coordinates: text is laid out between
    // its left and right edges.
    QRect formattingRect() const;
    void setFormattingRect(const QRect &rect);

    ImeColors imeColors() const;
    void setImeColors(const ImeColors &colors);

    TColor backgroundColor() const;
    void setBackgroundColor(TColor color);

    // Whole-document file access (the model's). Plain-text mode on: code page 932 text. Off: rich text,
    // with a file that is not rich text read as plain text. Errors are tovi::Error with the
    // program's file texts.
    bool plainTextMode() const { return m_model->plainTextMode(); }
    void setPlainTextMode(bool on) { m_model->setPlainTextMode(on); }
    void loadFromFile(const QString &path) { m_model->loadFromFile(path); }
    // The kinds of content the last load skipped and a save would lose ("図形",
    // "テキストボックス", "オブジェクト", ...), in Japanese; empty when it kept everything.
    // Every load and clearAll start it afresh.
    QStringList lastLoadSkipped() const { return m_model->lastLoadSkipped(); }
    void saveToFile(const QString &path) const { m_model->saveToFile(path); }
    // How many characters the last save wrote as '?' because code page 932 has no bytes for
    // them (and no best fit); 0 after a rich-text save or a failed one.
    int lastSaveLostCharacters() const { return m_model->lastSaveLostCharacters(); }

    // Editing from another view of the same model (the sheet view): a key, or an input
    // method's commit, handled as if typed here, at the shared selection, with every rule of
    // this view's typing (the format typed with, fields, overtype, what keyDown does).
    void typeKey(QKeyEvent *e) { keyPressEvent(e); }
    void typeInput(QInputMethodEvent *e) { inputMethodEvent(e); }
    // Whether this view would take a key that a shortcut also names (Ctrl+C, Delete, …).
    bool takesShortcut(QKeyEvent *e);
    // While another view shows the model, this one can rest: Qt's layout of the text stops
    // (an edit then costs no relayout of its paragraph) and display lines are paragraphs,
    // until it wakes and lays the text out for its width again.
    void setLayoutResting(bool resting);
    bool layoutResting() const { return m_resting; }

Q_SIGNALS:
    // Any change of the text or its formatting. A load or clearAll reports it once, when
    // the modified flag is already clear.
    void changed();
    void selChanged();         // the selection or the caret moved
    // Setting key to 0 (ch to a null QChar) swallows the key.
    void keyDown(int &key, Qt::KeyboardModifiers modifiers);
    void keyPressed(QChar &ch);
    void keyUp(int &key, Qt::KeyboardModifiers modifiers);
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    // Files dropped on the editor; they are not inserted as text.
    void filesDropped(const QStringList &paths);

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    // Qt's drawing of the text, then the annotations over it (ruby, 傍点, 縦中横).
    void paintEvent(QPaintEvent *e) override;

private:
    // The model's marks over found text as the view's extra selections.
    void showHighlights();
    void attach(Manuscript *model);
    void noteSelection();
    // The caret and selection into the model, and the model's into this view.
    void shareSelection();
    void followSelection();
    // Text typed at the end of a link or a field's result stays out of it.
    void keepTypingOutOfFields();
    // The selection's first character's format, or with no selection the caret's.
    QTextCharFormat selectionFormat() const;
    int caretLine() const;

    Manuscript *m_model = nullptr;
    std::unique_ptr<LineMap> m_lines;
    std::unique_ptr<RubyRoom> m_rubyRoom; // room above the lines for ruby
    // The strip above the text for the first line's ruby and 傍点, which a paragraph's own
    // spacing cannot give the document's first line; 0 when it has none.
    int m_topRoom = 0;
    void updateTopRoom();
    QList<QMetaObject::Connection> m_modelConnections;
    ImeColors m_imeColors{};
    TColor m_backgroundColor = clWindow;
    // The selection that selChanged last reported.
    int m_lastAnchor = -1;
    int m_lastPosition = -1;
    bool m_resting = false;
    bool m_following = false; // taking the model's selection
};

} // namespace tovi
