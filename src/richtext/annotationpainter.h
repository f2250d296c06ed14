#pragma once

#include <QRectF>
#include <functional>

class QPainter;
class QTextDocument;

namespace tovi::annotation {

// Draws the annotations of a laid-out document over its text, in the layout's coordinates
// (the painter already translated as the document was drawn): each ruby above its base at
// half the base's size (or its own size), a group ruby spread over its base, a mono ruby's
// readings each over its own character; a 傍点 mark above each character (the under-dot
// below it); a 縦中横 run framed by a thin dotted line, since horizontal text has no upright
// form of its own. Only blocks that meet clip are looked at. The document is not changed.
struct PaintOptions {
    // Whether there is room above the document's top (a page's margin): else marks over the
    // first line are kept below the top.
    bool roomAboveTop = false;
    // Which lines (by their top) get their annotations drawn; all when empty.
    std::function<bool(qreal lineTop)> drawsLine;
};
void paintAnnotations(QPainter &painter, const QTextDocument *document, const QRectF &clip,
                      const PaintOptions &options = {});

} // namespace tovi::annotation
