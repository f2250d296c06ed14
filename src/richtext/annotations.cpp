/*
 * Stores ruby, upright runs and emphasis marks as custom properties on a document's character
 * formats, and reads them back as runs for each block. Writing goes through change(), which cuts
 * the selection into pieces of uniform format, edits each format and sets it again in one edit
 * block. Reading walks a block's fragments in order and joins neighbours that belong together.
 * Ruby and upright runs carry an id from newId(), so two runs set side by side stay apart;
 * emphasis carries none and joins by kind alone.
 */
#include "annotations.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <atomic>
#include <vector>

namespace tovi::annotation {
namespace {

// Calls f(start, length, format) for each fragment of a block, positions in the block.
template <class F>
void forEachFragment(const QTextBlock &block, F f)
{
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        f(fragment.position() - block.position(), fragment.length(), fragment.charFormat());
    }
}

// 0 means no ruby: newId() starts at 1, and an id left on a format without RubyText does not
// count.
int rubyIdOf(const QTextCharFormat &f)
{
    return f.hasProperty(RubyText) ? f.intProperty(RubyId) : 0;
}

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
            forEachFragment(b, [&](int at, int length, const QTextCharFormat &format) {
                // Clips the fragment to [from, to). A paragraph separator lies in no fragment, so
                // it yields no piece.
                const int s = std::max(from, b.position() + at), e = std::min(to, b.position() + at + length);
                if (s < e) pieces.push_back({s, e, format, character});
            });
        }
    };
    if (!byCharacter) {
        cut(start, end, 0);
        return pieces;
    }
    QTextCursor step(doc);
    step.setPosition(start);
    // The index counts cursor steps, not UTF-16 units, so a surrogate pair takes one reading. The
    // step over a paragraph break takes an index too, though it yields no piece.
    for (int character = 0; step.position() < end; ++character) {
        const int at = step.position();
        // A cursor that cannot move on would otherwise keep the loop running for ever.
        if (!step.movePosition(QTextCursor::NextCharacter) || step.position() <= at) break;
        cut(at, std::min(end, step.position()), character);
    }
    return pieces;
}

// One edit block over the selection: each piece's format changed by edit(format, character).
template <class F>
void change(QTextCursor &selection, F edit, bool byCharacter = false)
{
    if (!selection.hasSelection()) return;
    std::vector<Piece> pieces = piecesOf(selection, byCharacter);
    QTextCursor c(selection.document());
    c.beginEditBlock();
    for (Piece &p : pieces) {
        edit(p.format, p.character);
        c.setPosition(p.start);
        c.setPosition(p.end, QTextCursor::KeepAnchor);
        // Replaces the whole format, which is why each piece carries its own full copy: colour,
        // font and other annotations survive the edit. Only formats change, so the positions of
        // the pieces still to come stay valid.
        c.setCharFormat(p.format);
    }
    c.endEditBlock();
}

} // namespace

QString emphasisGlyph(Emphasis kind)
{
    switch (kind) {
    case Emphasis::Dot:
        return QStringLiteral("・");
    case Emphasis::Sesame:
        return QStringLiteral("﹅");
    case Emphasis::Circle:
        return QStringLiteral("○");
    // The same glyph as Dot; the painter tells them apart by kind and sets this one below the
    // line.
    case Emphasis::UnderDot:
        return QStringLiteral("・");
    case Emphasis::None:
        break;
    }
    return {};
}

bool hasRuby(const QTextCharFormat &format)
{
    return format.hasProperty(RubyText);
}

bool isUpright(const QTextCharFormat &format)
{
    return format.intProperty(Upright) > 0;
}

Emphasis emphasisOf(const QTextCharFormat &format)
{
    const int kind = format.intProperty(EmphasisMark);
    // A stored number outside 1 to 4 reads as no mark instead of being cast to an unknown kind.
    return kind >= 1 && kind <= 4 ? Emphasis(kind) : Emphasis::None;
}

int newId()
{
    static std::atomic<int> last{0};
    return ++last;
}

// The format may already carry another ruby's settings, so each value left at its default is also
// cleared. rubiesOf reads a missing alignment back as 2, so the two must agree on that default.
void setRuby(QTextCharFormat &format, const Ruby &ruby, const QString &reading, int id)
{
    format.setProperty(RubyText, reading);
    format.setProperty(RubyId, id);
    // What is left out is the default: group ruby, aligned 1-2-1 (jc2).
    if (ruby.mono) format.setProperty(RubyMono, true);
    else if (format.hasProperty(RubyMono)) format.clearProperty(RubyMono);
    if (ruby.align != 2) format.setProperty(RubyAlign, ruby.align);
    else if (format.hasProperty(RubyAlign)) format.clearProperty(RubyAlign);
    if (ruby.size > 0) format.setProperty(RubySize, ruby.size);
    else if (format.hasProperty(RubySize)) format.clearProperty(RubySize);
    if (ruby.raise != 0) format.setProperty(RubyRaise, ruby.raise);
    else if (format.hasProperty(RubyRaise)) format.clearProperty(RubyRaise);
    if (!ruby.font.isEmpty()) format.setProperty(RubyFont, ruby.font);
    else if (format.hasProperty(RubyFont)) format.clearProperty(RubyFont);
}

void clearRuby(QTextCharFormat &format)
{
    for (int p : {RubyText, RubyId, RubyMono, RubyAlign, RubySize, RubyRaise, RubyFont})
        format.clearProperty(p);
}

QList<Ruby> rubiesOf(const QTextBlock &block)
{
    QList<Ruby> rubies;
    int id = 0;
    forEachFragment(block, [&](int from, int length, const QTextCharFormat &f) {
        const int fid = rubyIdOf(f);
        if (fid == 0) {
            id = 0;
            return;
        }
        const QString reading = f.stringProperty(RubyText);
        const bool mono = f.boolProperty(RubyMono);
        // A group ruby is split into several fragments where, say, the colour changes inside it,
        // and each holds the full reading; the id joins them. If ruby is removed from the middle
        // of a base, the parts on either side come back as two rubies, each with the whole
        // reading.
        const bool continues = fid == id && !rubies.isEmpty() &&
                               rubies.back().start + rubies.back().length == from;
        if (!continues) {
            Ruby r;
            r.start = from;
            r.mono = mono;
            r.align = f.hasProperty(RubyAlign) ? f.intProperty(RubyAlign) : 2;
            r.size = f.intProperty(RubySize);
            r.raise = f.intProperty(RubyRaise);
            r.font = f.stringProperty(RubyFont);
            if (!mono) r.reading = reading;
            rubies.append(r);
            id = fid;
        }
        Ruby &r = rubies.back();
        r.length += length;
        if (r.mono) {
            // One reading a character: characters side by side with the same reading share
            // a fragment.
            for (int i = 0; i < length; ++i) {
                // One entry for each UTF-16 unit, so that the painter can index readings by the
                // offset from the ruby's start.
                r.readings.append(reading);
                r.reading += reading;
            }
        }
    });
    return rubies;
}

QList<Run> uprightRunsOf(const QTextBlock &block)
{
    QList<Run> runs;
    int id = 0;
    forEachFragment(block, [&](int from, int length, const QTextCharFormat &f) {
        const int fid = f.intProperty(Upright);
        // Fragments at 0 and 1, one unit long and both with id 7, give one run {0, 2}; a fragment
        // at 2 with id 8 then starts another.
        if (fid > 0 && fid == id && !runs.isEmpty() && runs.back().start + runs.back().length == from)
            runs.back().length += length;
        else if (fid > 0)
            runs.append({from, length});
        id = fid;
    });
    return runs;
}

QList<EmphasisRun> emphasisRunsOf(const QTextBlock &block)
{
    QList<EmphasisRun> runs;
    forEachFragment(block, [&](int from, int length, const QTextCharFormat &f) {
        const Emphasis kind = emphasisOf(f);
        if (kind == Emphasis::None) return;
        if (!runs.isEmpty() && runs.back().kind == kind && runs.back().start + runs.back().length == from)
            runs.back().length += length;
        else
            runs.append({from, length, kind});
    });
    return runs;
}

void applyRuby(QTextCursor &selection, const Ruby &ruby)
{
    const int id = newId();
    change(
        selection,
        [&](QTextCharFormat &f, int character) {
            // A mono ruby with fewer readings than characters gives the rest an empty reading,
            // which still counts as ruby because the property is present.
            setRuby(f, ruby, ruby.mono ? ruby.readings.value(character) : ruby.reading, id);
        },
        ruby.mono);
}

void removeRuby(QTextCursor &selection)
{
    change(selection, [](QTextCharFormat &f, int) { clearRuby(f); });
}

void setUpright(QTextCursor &selection, bool upright)
{
    // One id for the whole selection makes it a single run within each paragraph, even across
    // changes of format.
    const int id = upright ? newId() : 0;
    change(selection, [&](QTextCharFormat &f, int) {
        if (upright) f.setProperty(Upright, id);
        else f.clearProperty(Upright);
    });
}

void setEmphasis(QTextCursor &selection, Emphasis kind)
{
    change(selection, [&](QTextCharFormat &f, int) {
        if (kind == Emphasis::None) f.clearProperty(EmphasisMark);
        else f.setProperty(EmphasisMark, int(kind));
    });
}

Ruby rubyAt(const QTextDocument *document, int position, int *blockPosition)
{
    const QTextBlock block = document->findBlock(position);
    if (blockPosition) *blockPosition = block.position();
    const int rel = position - block.position();
    // The end counts as inside, so a cursor just after the base still finds its ruby. Between
    // rubies over [0, 2) and [2, 4), position 2 gives the first. The result's start is relative to
    // the block, whose position goes out through blockPosition even when no ruby is found.
    for (const Ruby &r : rubiesOf(block))
        if (rel >= r.start && rel <= r.start + r.length) return r;
    return {};
}

bool endsAnnotatedRun(const QTextCharFormat &format)
{
    return hasRuby(format) || isUpright(format);
}

// Emphasis stays, as it belongs to single characters and not to a run with an id.
QTextCharFormat withoutRunAnnotations(QTextCharFormat format)
{
    clearRuby(format);
    format.clearProperty(Upright);
    return format;
}

} // namespace tovi::annotation
