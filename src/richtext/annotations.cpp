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

int rubyIdOf(const QTextCharFormat &f)
{
    return f.hasProperty(RubyText) ? f.intProperty(RubyId) : 0;
}

// The characters a selection touches, one format change each way: the whole selection at once
// when it is one block's, else block by block.
template <class F>
void changeCharacters(QTextCursor &selection, F change)
{
    if (!selection.hasSelection()) return;
    const int start = selection.selectionStart(), end = selection.selectionEnd();
    QTextDocument *doc = selection.document();
    // The stretches of one format first: a format set while walking the fragments would
    // change the fragments under the walk.
    struct Stretch {
        int from, to, inBlock;
        QTextCharFormat format;
    };
    std::vector<Stretch> stretches;
    for (QTextBlock b = doc->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        forEachFragment(b, [&](int from, int length, const QTextCharFormat &format) {
            const int s = std::max(start, b.position() + from);
            const int e = std::min(end, b.position() + from + length);
            if (s < e) stretches.push_back({s, e, s - b.position(), format});
        });
    }
    QTextCursor c(doc);
    c.beginEditBlock();
    for (Stretch &st : stretches) {
        change(st.format, st.inBlock);
        c.setPosition(st.from);
        c.setPosition(st.to, QTextCursor::KeepAnchor);
        c.setCharFormat(st.format);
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
    return kind >= 1 && kind <= 4 ? Emphasis(kind) : Emphasis::None;
}

int newId()
{
    static std::atomic<int> last{0};
    return ++last;
}

void setRuby(QTextCharFormat &format, const Ruby &ruby, const QString &reading, int id)
{
    format.setProperty(RubyText, reading);
    format.setProperty(RubyId, id);
    format.setProperty(RubyMono, ruby.mono);
    format.setProperty(RubyAlign, ruby.align);
    if (ruby.size > 0) format.setProperty(RubySize, ruby.size);
    else format.clearProperty(RubySize);
    if (ruby.raise != 0) format.setProperty(RubyRaise, ruby.raise);
    else format.clearProperty(RubyRaise);
    if (!ruby.font.isEmpty()) format.setProperty(RubyFont, ruby.font);
    else format.clearProperty(RubyFont);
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
    if (!selection.hasSelection()) return;
    const int id = newId();
    if (!ruby.mono) {
        changeCharacters(selection, [&](QTextCharFormat &f, int) { setRuby(f, ruby, ruby.reading, id); });
        return;
    }
    // Mono ruby: each character its own reading, in order.
    QTextDocument *doc = selection.document();
    const int start = selection.selectionStart(), end = selection.selectionEnd();
    QTextCursor edit(doc);
    edit.beginEditBlock();
    int index = 0;
    for (int at = start; at < end; ++index) {
        QTextCursor one(doc);
        one.setPosition(at);
        one.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        const int next = std::min(end, std::max(one.position(), at + 1));
        one.setPosition(at);
        one.setPosition(next, QTextCursor::KeepAnchor);
        changeCharacters(one, [&](QTextCharFormat &f, int) { setRuby(f, ruby, ruby.readings.value(index), id); });
        at = next;
    }
    edit.endEditBlock();
}

void removeRuby(QTextCursor &selection)
{
    changeCharacters(selection, [](QTextCharFormat &f, int) { clearRuby(f); });
}

void setUpright(QTextCursor &selection, bool upright)
{
    const int id = upright ? newId() : 0;
    changeCharacters(selection, [&](QTextCharFormat &f, int) {
        if (upright) f.setProperty(Upright, id);
        else f.clearProperty(Upright);
    });
}

void setEmphasis(QTextCursor &selection, Emphasis kind)
{
    changeCharacters(selection, [&](QTextCharFormat &f, int) {
        if (kind == Emphasis::None) f.clearProperty(EmphasisMark);
        else f.setProperty(EmphasisMark, int(kind));
    });
}

Ruby rubyAt(const QTextDocument *document, int position, int *blockPosition)
{
    const QTextBlock block = document->findBlock(position);
    if (blockPosition) *blockPosition = block.position();
    const int rel = position - block.position();
    for (const Ruby &r : rubiesOf(block))
        if (rel >= r.start && rel <= r.start + r.length) return r;
    return {};
}

bool endsAnnotatedRun(const QTextCharFormat &format)
{
    return hasRuby(format) || isUpright(format);
}

QTextCharFormat withoutRunAnnotations(QTextCharFormat format)
{
    clearRuby(format);
    format.clearProperty(Upright);
    return format;
}

} // namespace tovi::annotation
