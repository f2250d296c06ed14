#include "annotationpainter.h"

#include "annotations.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace tovi::annotation {
namespace {

// A stretch of base characters on one line, in layout coordinates.
struct Segment {
    QTextLine line;
    int from = 0; // block positions
    int to = 0;
    qreal left = 0;
    qreal right = 0;
    qreal baseline = 0;
};

// The pieces of [start, start + length) of a block, one per display line it reaches.
QList<Segment> segmentsOf(const QTextBlock &block, int start, int length, const PaintOptions &options)
{
    QList<Segment> out;
    const QTextLayout *layout = block.layout();
    if (!layout) return out;
    const QPointF origin = layout->position();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int from = std::max(start, line.textStart());
        const int to = std::min(start + length, line.textStart() + line.textLength());
        if (from >= to) continue;
        if (options.drawsLine && !options.drawsLine(origin.y() + line.y())) continue;
        Segment s;
        s.line = line;
        s.from = from;
        s.to = to;
        s.left = origin.x() + line.cursorToX(from);
        s.right = origin.x() + line.cursorToX(to);
        if (s.right < s.left) std::swap(s.left, s.right);
        s.baseline = origin.y() + line.y() + line.ascent();
        out.append(s);
    }
    return out;
}

QTextCharFormat formatAt(const QTextBlock &block, int position)
{
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const int from = f.position() - block.position();
        if (position >= from && position < from + f.length()) return f.charFormat();
    }
    return block.charFormat();
}

struct Look {
    const PaintOptions *options = nullptr;
    QFont base;
    QFont small; // the ruby's and the marks' font
    QColor color;
};

Look lookAt(const QTextDocument *document, const QTextBlock &block, int position, const QColor &fallback,
           const PaintOptions &options)
{
    const QTextCharFormat format = formatAt(block, position);
    Look look;
    look.options = &options;
    QPaintDevice *device = document->documentLayout()->paintDevice();
    const QFont resolved = format.font().resolve(document->defaultFont());
    look.base = device ? QFont(resolved, device) : resolved;
    QFont small = resolved;
    const qreal basePoints = resolved.pointSizeF() > 0 ? resolved.pointSizeF() : 10.5;
    const int halfPoints = format.intProperty(RubySize);
    small.setPointSizeF(halfPoints > 0 ? halfPoints / 2.0 : basePoints / 2);
    const QString family = format.stringProperty(RubyFont);
    if (!family.isEmpty()) small.setFamily(family);
    look.small = device ? QFont(small, device) : small;
    look.color = format.foreground().style() != Qt::NoBrush ? format.foreground().color() : fallback;
    return look;
}

// Where the small text's baseline goes above base text on a line: clear of the base's
// tallest ideograph, but not above the document's top, where the first line has nothing but
// the document's margin above it.
qreal smallBaselineAbove(const Segment &s, const Look &look)
{
    const QFontMetricsF base(look.base), small(look.small);
    const qreal top = s.baseline + base.tightBoundingRect(QStringLiteral("漢")).top();
    const qreal baseline = top - small.descent() * 0.5 - base.height() * 0.08;
    return look.options->roomAboveTop ? baseline : std::max(baseline, small.ascent() * 0.85);
}

// The small font for drawing with painter: the painter draws in the layout's units, and its
// device may count more dots to the inch than the layout did (a printer under a scaled
// painter), so the font is sized for that device at the layout's resolution.
void useSmallFont(QPainter &painter, const QTextDocument *document, const Look &look)
{
    QPaintDevice *layoutDevice = document->documentLayout()->paintDevice();
    QPaintDevice *target = painter.device();
    const int layoutDpi = layoutDevice ? layoutDevice->logicalDpiY() : 96;
    const int targetDpi = target ? target->logicalDpiY() : layoutDpi;
    QFont font = look.small;
    if (font.pointSizeF() > 0 && targetDpi > 0) font.setPointSizeF(font.pointSizeF() * layoutDpi / targetDpi);
    painter.setFont(target ? QFont(font, target) : font);
}

void drawCentred(QPainter &painter, const QString &text, qreal centre, qreal baseline)
{
    const qreal width = QFontMetricsF(painter.font()).horizontalAdvance(text);
    painter.drawText(QPointF(centre - width / 2, baseline), text);
}

// A group reading over one segment: spread with a gap half as wide at the ends as between
// characters when it is narrower than the base, else centred over it.
void drawSpread(QPainter &painter, const QString &reading, qreal left, qreal right, qreal baseline)
{
    const QFontMetricsF fm(painter.font());
    const qreal width = fm.horizontalAdvance(reading);
    const qreal room = right - left;
    if (reading.isEmpty()) return;
    if (width >= room || reading.size() == 1) {
        drawCentred(painter, reading, (left + right) / 2, baseline);
        return;
    }
    QList<QString> characters;
    for (qsizetype i = 0; i < reading.size(); ++i) {
        const qsizetype n = reading.at(i).isHighSurrogate() && i + 1 < reading.size() ? 2 : 1;
        characters.append(reading.mid(i, n));
        i += n - 1;
    }
    const qreal gap = (room - width) / characters.size();
    qreal x = left + gap / 2;
    for (const QString &c : characters) {
        painter.drawText(QPointF(x, baseline), c);
        x += fm.horizontalAdvance(c) + gap;
    }
}

void paintRuby(QPainter &painter, const QTextDocument *document, const QTextBlock &block, const Ruby &ruby,
               const QColor &fallback, const PaintOptions &options)
{
    const Look look = lookAt(document, block, ruby.start, fallback, options);
    useSmallFont(painter, document, look);
    painter.setPen(look.color);
    const QList<Segment> segments = segmentsOf(block, ruby.start, ruby.length, options);
    if (ruby.mono) {
        for (const Segment &s : segments) {
            const qreal baseline = smallBaselineAbove(s, look);
            for (int at = s.from; at < s.to;) {
                int next = s.line.textStart() + s.line.textLength();
                // One base character (a surrogate pair counts once).
                next = std::min(next, at + (block.text().at(at).isHighSurrogate() ? 2 : 1));
                const qreal x1 = block.layout()->position().x() + s.line.cursorToX(at);
                const qreal x2 = block.layout()->position().x() + s.line.cursorToX(next);
                drawCentred(painter, ruby.readings.value(at - ruby.start), (x1 + x2) / 2, baseline);
                at = next;
            }
        }
        return;
    }
    // A group ruby broken over lines gives each line its share of the reading, by the base
    // characters on it.
    const qsizetype total = ruby.reading.size();
    int done = 0;
    qsizetype used = 0;
    for (const Segment &s : segments) {
        done += s.to - s.from;
        const qsizetype until = &s == &segments.back() ? total : qsizetype(qRound(qreal(total) * done / ruby.length));
        const QString part = ruby.reading.mid(used, until - used);
        used = until;
        drawSpread(painter, part, s.left, s.right, smallBaselineAbove(s, look));
    }
}

void paintEmphasis(QPainter &painter, const QTextDocument *document, const QTextBlock &block,
                   const EmphasisRun &run, const QColor &fallback, const PaintOptions &options)
{
    const Look look = lookAt(document, block, run.start, fallback, options);
    useSmallFont(painter, document, look);
    painter.setPen(look.color);
    const QString mark = emphasisGlyph(run.kind);
    const QString text = block.text();
    for (const Segment &s : segmentsOf(block, run.start, run.length, options)) {
        const qreal x0 = block.layout()->position().x();
        const QFontMetricsF base(look.base), small(look.small);
        const qreal baseline = run.kind == Emphasis::UnderDot
                                   ? s.baseline + base.descent() * 0.5 + small.ascent() * 0.6
                                   : smallBaselineAbove(s, look);
        for (int at = s.from; at < s.to;) {
            const int next = std::min(s.to, at + (text.at(at).isHighSurrogate() ? 2 : 1));
            if (!text.at(at).isSpace())
                drawCentred(painter, mark, x0 + (s.line.cursorToX(at) + s.line.cursorToX(next)) / 2, baseline);
            at = next;
        }
    }
}

void paintUpright(QPainter &painter, const QTextDocument *document, const QTextBlock &block, const Run &run,
                  const QColor &fallback, const PaintOptions &options)
{
    const Look look = lookAt(document, block, run.start, fallback, options);
    const QFontMetricsF base(look.base);
    QPen pen(look.color, 0, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const Segment &s : segmentsOf(block, run.start, run.length, options))
        painter.drawRect(QRectF(s.left, s.baseline - base.ascent() * 0.9, s.right - s.left,
                                base.ascent() * 0.9 + base.descent() * 0.8));
}

} // namespace

void paintAnnotations(QPainter &painter, const QTextDocument *document, const QRectF &clip,
                      const PaintOptions &options)
{
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const int first = layout->hitTest(QPointF(clip.left(), clip.top()), Qt::FuzzyHit);
    QTextBlock block = document->findBlock(std::max(first, 0));
    // The block above may hold a ruby that reaches down onto the area; start one earlier.
    if (block.previous().isValid()) block = block.previous();
    const QColor fallback = painter.pen().color();
    painter.save();
    for (; block.isValid(); block = block.next()) {
        if (!block.isVisible() || !block.layout()) continue;
        const QRectF box = layout->blockBoundingRect(block);
        if (box.top() > clip.bottom()) break;
        for (const Ruby &r : rubiesOf(block))
            paintRuby(painter, document, block, r, fallback, options);
        for (const EmphasisRun &e : emphasisRunsOf(block))
            paintEmphasis(painter, document, block, e, fallback, options);
        for (const Run &u : uprightRunsOf(block))
            paintUpright(painter, document, block, u, fallback, options);
    }
    painter.restore();
}

} // namespace tovi::annotation
