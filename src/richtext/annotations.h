#pragma once

#include <QList>
#include <QString>
#include <QTextFormat>

class QTextBlock;
class QTextCharFormat;
class QTextCursor;
class QTextDocument;

// Annotations of the base text: ruby (a reading beside a run of base characters), 縦中横 (a
// short run set upright across a vertical line) and 傍点 (a mark beside each character). Each
// is a character property of the base text, so editing, undo, copy and byte positions treat
// the base as any other text: what is left of an annotated run keeps its annotation, and a run
// deleted whole takes it with it. Readers and writers (RTF, 青空文庫 notation) and the layouts
// (page, sheet, print) interpret them.
namespace tovi::annotation {

enum Property : int {
    // QString: the reading. A group ruby gives each character of its base the whole reading;
    // a mono ruby gives each character its own.
    RubyText = QTextFormat::UserProperty + 0x5300,
    // int (from 1): which ruby a character belongs to, so that two rubies side by side stay
    // two. The characters of one mono ruby share it too.
    RubyId,
    // bool: the ruby is mono ruby (one reading per character).
    RubyMono,
    // int: the alignment RTF's EQ field names: 0 centred, 1 distributed 0-1-0, 2 distributed
    // 1-2-1 (the usual), 3 left, 4 right.
    RubyAlign,
    // int: the ruby's size in half-points, 0 for half the base.
    RubySize,
    // int: how far the ruby is raised above the base, in points; 0 for the default.
    RubyRaise,
    // QString: the ruby's font family; empty for the base's.
    RubyFont,
    // int (from 1): the 縦中横 run a character belongs to; absent or 0 for none.
    Upright,
    // int: an Emphasis mark beside each character.
    EmphasisMark,
};

enum class Emphasis { None = 0, Dot = 1, Sesame = 2, Circle = 3, UnderDot = 4 };

// The mark each Emphasis puts beside a character: ・ ﹅ ○ and the dot under it.
QString emphasisGlyph(Emphasis kind);

// One ruby of a paragraph: its base [start, start + length) (positions in the paragraph) and
// its reading — for mono ruby one reading per base character in `readings`, whose joined text
// is `reading`.
struct Ruby {
    int start = 0;
    int length = 0;
    QString reading;
    QStringList readings; // mono ruby only
    bool mono = false;
    int align = 2;
    int size = 0;
    int raise = 0;
    QString font;
    bool operator==(const Ruby &) const = default;
};

// A run of characters [start, start + length) of a paragraph.
struct Run {
    int start = 0;
    int length = 0;
    bool operator==(const Run &) const = default;
};

struct EmphasisRun {
    int start = 0;
    int length = 0;
    Emphasis kind = Emphasis::Sesame;
    bool operator==(const EmphasisRun &) const = default;
};

// The annotations of one paragraph, in order.
QList<Ruby> rubiesOf(const QTextBlock &block);
QList<Run> uprightRunsOf(const QTextBlock &block);
QList<EmphasisRun> emphasisRunsOf(const QTextBlock &block);

bool hasRuby(const QTextCharFormat &format);
bool isUpright(const QTextCharFormat &format);
Emphasis emphasisOf(const QTextCharFormat &format);

// A fresh ruby or 縦中横 id, distinct from every one in use in this run of the program.
int newId();

// The format properties that set a ruby on characters: reading is the group reading, or for
// mono ruby one character's.
void setRuby(QTextCharFormat &format, const Ruby &ruby, const QString &reading, int id);
void clearRuby(QTextCharFormat &format);

// Commands on a cursor's selection, each one undo step. applyRuby sets a ruby over the
// selection's characters (for mono ruby, readings one per character: their count must match);
// the others take an annotation off every character of the selection, or set one.
void applyRuby(QTextCursor &selection, const Ruby &ruby);
void removeRuby(QTextCursor &selection);
void setUpright(QTextCursor &selection, bool upright);
void setEmphasis(QTextCursor &selection, Emphasis kind);

// The ruby whose base holds the document position (or that ends right before it), in block
// positions; nothing (length 0) when there is none.
Ruby rubyAt(const QTextDocument *document, int position, int *blockPosition = nullptr);

// Whether typed text at the end of a run with this format would join an annotation that a
// writer does not extend by typing after it (a ruby's base, a 縦中横 run).
bool endsAnnotatedRun(const QTextCharFormat &format);
// The format without the properties of those annotations.
QTextCharFormat withoutRunAnnotations(QTextCharFormat format);

} // namespace tovi::annotation
