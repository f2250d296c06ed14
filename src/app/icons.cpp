#include "icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QtMath>
#include <QPixmap>
#include <cstring>

namespace tovi {
namespace {

enum class Shape { Glyph, AlignLeft, AlignCenter, AlignRight };

// The glyph is read for Shape::Glyph alone, so the alignment rows leave it null. The defaults give
// an upright, dark grey character.
struct IconRow {
    const char *objectName;
    Shape shape;
    const char16_t *glyph;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QRgb colour = 0xFF202020;
};

const IconRow kIcons[] = {
    {"NewFileOpENBtn", Shape::Glyph, u"新"},
    {"FileOpenButton", Shape::Glyph, u"開"},
    {"SaveButton", Shape::Glyph, u"保"},
    {"PreviewButton", Shape::Glyph, u"設"},
    {"PrintButton", Shape::Glyph, u"印"},
    {"UndoButton", Shape::Glyph, u"戻"},
    {"CutButton", Shape::Glyph, u"切"},
    {"CopyButton", Shape::Glyph, u"写"},
    {"PasteButton", Shape::Glyph, u"貼"},
    {"LeftAlign", Shape::AlignLeft, nullptr},
    {"CenterAlign", Shape::AlignCenter, nullptr},
    {"RightAlign", Shape::AlignRight, nullptr},
    {"BoldButton", Shape::Glyph, u"B", true},
    {"ItalicButton", Shape::Glyph, u"I", false, true},
    {"UnderLineButton", Shape::Glyph, u"U", false, false, true},
    {"LindentButton", Shape::Glyph, u"←", false, false, false, 0xFF1040A0},
    {"RindentButton", Shape::Glyph, u"→", false, false, false, 0xFF1040A0},
    {"topButton", Shape::Glyph, u"頭", false, false, false, 0xFF1040A0},
    {"EndButton", Shape::Glyph, u"末", false, false, false, 0xFF1040A0},
};

// ratio: device pixels per pixel, so that a dense screen gets sharp glyphs, not a blown-up 16×16.
QPixmap paintGlyph(const IconRow &row, bool disabled, int ratio)
{
    QPixmap pm(16 * ratio, 16 * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor colour = disabled ? QColor(0xA0, 0xA0, 0xA0) : QColor::fromRgba(row.colour);
    p.setPen(colour);
    if (row.shape == Shape::Glyph) {
        QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
        f.setPixelSize(13);
        f.setBold(row.bold);
        f.setItalic(row.italic);
        f.setUnderline(row.underline);
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromUtf16(row.glyph));
    } else {
        const int widths[] = {12, 8, 12, 8, 12};
        for (int i = 0; i < 5; ++i) {
            const int w = widths[i];
            const int x = row.shape == Shape::AlignLeft ? 2 : row.shape == Shape::AlignRight ? 14 - w : 8 - w / 2;
            p.drawLine(x, 3 + i * 2 + i / 2, x + w - 1, 3 + i * 2 + i / 2);
        }
    }
    return pm;
}

// Paints a glyph when a button first asks for it, at the size and density asked, and keeps
// it: a window's buttons ask for one or two of the six pixmaps (normal and disabled at 1×, 2×,
// 3×) that painting them all up front would cost at start-up.
class GlyphIconEngine : public QIconEngine {
public:
    explicit GlyphIconEngine(const IconRow &row) : m_row(row) {}

    QIconEngine *clone() const override { return new GlyphIconEngine(m_row); }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // The glyphs are drawn on a 16-pixel grid at the screen's density, whatever size the
        // button offers: a tool bar's 24 pixels get the 16-pixel glyph, as with pixmaps.
        Q_UNUSED(size);
        const int ratio = qBound(1, qCeil(scale), 3);
        const bool disabled = mode == QIcon::Disabled;
        QPixmap &kept = m_kept[disabled][ratio - 1];
        if (kept.isNull()) kept = paintGlyph(m_row, disabled, ratio);
        return kept;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return size.boundedTo(QSize(16, 16));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(16, 16)}; }

private:
    const IconRow &m_row;
    QPixmap m_kept[2][3];
};

} // namespace

QIcon buttonIcon(const char *objectName)
{
    for (const IconRow &row : kIcons) {
        if (std::strcmp(row.objectName, objectName) == 0) return QIcon(new GlyphIconEngine(row));
    }
    return {};
}

} // namespace tovi
