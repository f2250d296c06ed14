/*
 * Puts ruby, upright and emphasis annotations on a selection, or takes them off, by rewriting
 * character formats; the text itself stays as it is. Each public function hands change() a small
 * edit. change() has piecesOf() cut the selection into stretches of one format, runs the edit on
 * each stretch's copy of its format, then writes that copy back.
 */
#include "annotationedits.h"

#include "richtext/annotations.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>
#include <vector>

namespace tovi::annotationedits {
namespace {

using namespace tovi::annotation;

struct Piece {
    int start;
    int end;
    QTextCharFormat format;
    int character; // the index of the selection's character the piece starts at
};

// The selection cut at fragment boundaries (and, by character, at each character's, for a
// mono ruby's readings), with each piece's format as it is now; written back once all are
// known, as writing changes the fragments.
std::vector<Piece> piecesOf(const QTextCursor &selection, bool byCharacter)
{
    std::vector<Piece> pieces;
    const int start = selection.selectionStart(), end = selection.selectionEnd();
    QTextDocument *doc = selection.document();
    auto cut = [&](int from, int to, int character) {
        for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
            for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // Clips the fragment to the range: for 3 to 8, a fragment covering 0 to 5 yields 3
                // to 5. A paragraph break lies in no fragment, so it yields no piece.
                const int s = std::max(from, f.position()), e = std::min(to, f.position() + f.length());
                if (s < e) pieces.push_back({s, e, f.charFormat(), character});
            }
        }
    };
    if (!byCharacter) {
        cut(start, end, 0);
        return pieces;
    }
    QTextCursor step(doc);
    step.setPosition(start);
    // A step over a paragraph break still counts: with "ab", a break and "c" selected, "c" has
    // index 3.
    for (int character = 0; step.position() < end; ++character) {
        const int at = step.position();
        // Without this a cursor that can't advance would loop forever.
        if (!step.movePosition(QTextCursor::NextCharacter) || step.position() <= at) break;
        cut(at, std::min(end, step.position()), character);
    }
    return pieces;
}

void change(QTextCursor &selection, const std::function<void(QTextCharFormat &, int)> &edit,
            bool byCharacter = false)
{
    if (!selection.hasSelection()) return;
    std::vector<Piece> pieces = piecesOf(selection, byCharacter);
    QTextCursor c(selection.document());
    c.beginEditBlock();
    for (Piece &p : pieces) {
        edit(p.format, p.character);
        c.setPosition(p.start);
        c.setPosition(p.end, QTextCursor::KeepAnchor);
        // Replaces the format instead of merging it, since a merge would leave cleared properties
        // in place.
        c.setCharFormat(p.format);
    }
    c.endEditBlock();
}

} // namespace

void applyRuby(QTextCursor &selection, const Ruby &ruby)
{
    // One id for the whole call, so pieces split by differing formats still share it.
    const int id = newId();
    change(selection, [&](QTextCharFormat &f, int character) {
        setRuby(f, ruby, ruby.mono ? ruby.readings.value(character) : ruby.reading, id);
    }, ruby.mono);
}

void removeRuby(QTextCursor &selection)
{
    change(selection, [](QTextCharFormat &f, int) { clearRuby(f); });
}

void setUpright(QTextCursor &selection, bool upright)
{
    const int id = upright ? newId() : 0;
    change(selection, [&](QTextCharFormat &f, int) {
        if (upright) f.setProperty(Upright, id);
        else f.clearProperty(Upright);
    });
}

void setEmphasis(QTextCursor &selection, Emphasis kind)
{
    change(selection, [&](QTextCharFormat &f, int) {
        // No emphasis is stored as a missing property, not as a value.
        if (kind == Emphasis::None) f.clearProperty(EmphasisMark);
        else f.setProperty(EmphasisMark, int(kind));
    });
}

} // namespace tovi::annotationedits
