#include "rubyroom.h"

#include "annotations.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>

namespace tovi {
namespace {

static_assert(RubyRoom::kRoomMark == QTextFormat::UserProperty + 0x5380);

// The extra distance a line needs above it for the ruby and 傍点 of a paragraph: the ruby's
// line height (half the base's size), in the layout's 96-dpi pixels; 0 for none.
qreal roomFor(const QTextDocument *doc, const QTextBlock &block)
{
    qreal points = 0;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        const bool ruby = annotation::hasRuby(f);
        if (!ruby && annotation::emphasisOf(f) == annotation::Emphasis::None) continue;
        const QFont font = f.font().resolve(doc->defaultFont());
        const int halfPoints = ruby ? f.intProperty(annotation::RubySize) : 0;
        const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.5;
        points = std::max(points, halfPoints > 0 ? halfPoints / 2.0 : base / 2);
    }
    // A line of small text is some 1.3 times its size.
    return points > 0 ? qCeil(points * 96 / 72 * 1.3) : 0;
}

bool isRoom(const QTextBlockFormat &f)
{
    return f.hasProperty(RubyRoom::kRoomMark);
}

} // namespace

qreal RubyRoom::roomAbove(const QTextDocument *document, const QTextBlock &block)
{
    return roomFor(document, block);
}

RubyRoom::RubyRoom(QTextDocument *document, QObject *parent) : QObject(parent), m_doc(document)
{
    connect(document, &QTextDocument::contentsChange, this, &RubyRoom::noteChange);
    update(0, document->characterCount());
}

void RubyRoom::noteChange(int from, int, int added)
{
    if (m_applying) return;
    m_from = m_from < 0 ? from : std::min(m_from, from);
    m_to = std::max(m_to, from + added);
    // After the edit that changed the text is whole: it may be inside an edit block still.
    if (m_queued) return;
    m_queued = true;
    QMetaObject::invokeMethod(this, &RubyRoom::catchUp, Qt::QueuedConnection);
}

void RubyRoom::catchUp()
{
    m_queued = false;
    const int from = m_from, to = m_to;
    m_from = m_to = -1;
    if (m_doc && from >= 0) update(from, to);
}

void RubyRoom::update(int from, int to)
{
    if (!m_doc) return;
    QTextDocument *doc = m_doc;
    QTextBlock first = doc->findBlock(std::max(0, from));
    if (!first.isValid()) first = doc->lastBlock();
    // The paragraph before gives the first line its room; the one after may have lost a
    // ruby's neighbour.
    if (first.previous().isValid()) first = first.previous();
    QTextBlock last = doc->findBlock(std::max(0, std::min(to, doc->characterCount() - 1)));
    if (!last.isValid()) last = doc->lastBlock();
    if (last.next().isValid()) last = last.next();

    struct Change {
        int position;
        QTextBlockFormat format;
    };
    QList<Change> changes;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        const qreal room = std::max(roomFor(doc, b), roomFor(doc, b.next()));
        QTextBlockFormat f = b.blockFormat();
        if (room > 0 && (isRoom(f) || f.lineHeightType() == QTextBlockFormat::SingleHeight)) {
            if (!isRoom(f) || f.lineHeight() != room) {
                f.setLineHeight(room, QTextBlockFormat::LineDistanceHeight);
                f.setProperty(kRoomMark, true);
                changes.append({b.position(), f});
            }
        } else if (room == 0 && isRoom(f)) {
            f.clearProperty(QTextFormat::LineHeight);
            f.clearProperty(QTextFormat::LineHeightType);
            f.clearProperty(kRoomMark);
            changes.append({b.position(), f});
        }
        if (b == last) break;
    }
    if (changes.isEmpty()) return;

    const bool wasModified = doc->isModified();
    const bool history = doc->isUndoAvailable() || doc->isRedoAvailable();
    m_applying = true;
    QTextCursor c(doc);
    if (history) c.joinPreviousEditBlock();
    else c.beginEditBlock();
    for (const Change &change : std::as_const(changes)) {
        c.setPosition(change.position);
        c.setBlockFormat(change.format);
    }
    c.endEditBlock();
    if (!history) doc->clearUndoRedoStacks();
    doc->setModified(wasModified);
    m_applying = false;
}

} // namespace tovi
