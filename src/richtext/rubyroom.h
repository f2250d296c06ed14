#pragma once

#include <QObject>
#include <QPointer>

class QTextBlock;
class QTextDocument;

namespace tovi {

// Room for ruby (and 傍点) in the page view: a paragraph that holds either, and the one before it (whose
// last line stands above the ruby's first), get extra line distance below each line — Qt's
// LineDistanceHeight, which the RTF writer does not write, marked as this room so that it goes
// again with the last of them. The change rides on the edit that brought or took the ruby (it
// joins that undo step); after a load, which leaves no history, it is no step at all. The
// modified flag stays as the edit left it. The document's first line has only the document's
// margin above it.
class RubyRoom : public QObject {
    Q_OBJECT
public:
    explicit RubyRoom(QTextDocument *document, QObject *parent = nullptr);

    // The block format property that marks the line distance as this room.
    static constexpr int kRoomMark = 0x100000 + 0x5380; // QTextFormat::UserProperty + 0x5380

    // The room a paragraph's ruby and 傍点 need above each of its lines, in the layout's pixels;
    // 0 for none.
    static qreal roomAbove(const QTextDocument *document, const QTextBlock &block);

    // Brings the room of the paragraphs in [from, to] (document positions) up to date now.
    void update(int from, int to);

private:
    void noteChange(int from, int removed, int added);
    void catchUp();

    QPointer<QTextDocument> m_doc;
    int m_from = -1;
    int m_to = -1;
    bool m_queued = false;
    bool m_applying = false;
};

} // namespace tovi
