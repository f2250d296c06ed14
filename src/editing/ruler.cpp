#include "ruler.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace tovi {

namespace {

constexpr int kHeight = 25;
constexpr int kHalf = 5;    // half the width of a handle
constexpr int kGrab = 6;    // how far beside a handle a press still takes it
constexpr int kBandTop = 3; // the white text band
constexpr int kBandBottom = 17;
constexpr int kBandLeft = 2;      // where the first-line and left handles stand at no indent
constexpr int kBandRightGap = 10; // the right edge of the text, from the ruler's right edge
constexpr double kPixelsPerCm = 96.0 / 2.54;

} // namespace

Ruler::Ruler(QWidget *parent) : QWidget(parent)
{
    QFont small(QStringLiteral("Small Fonts"));
    small.setPixelSize(9);
    setFont(small);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("ルーラー"));
}

int Ruler::IndentFirst() const
{
    return m_first;
}
int Ruler::IndentLeft() const
{
    return m_left;
}
int Ruler::IndentRight() const
{
    return m_right;
}

void Ruler::setIndentFirst(int px)
{
    if (px == m_first || !allowed(First, px)) return;
    m_first = px;
    update();
}

void Ruler::setIndentLeft(int px)
{
    if (px == m_left || !allowed(Left, px)) return;
    m_left = px;
    update();
}

void Ruler::setIndentRight(int px)
{
    if (px == m_right || !allowed(Right, px)) return;
    m_right = px;
    update();
}

int Ruler::MarginRight() const
{
    return m_marginRight;
}

void Ruler::setMarginRight(int px)
{
    m_marginRight = px;
    update();
}

int Ruler::RulerTab() const
{
    return m_tab;
}

void Ruler::setRulerTab(int px)
{
    // A step of nothing would stop every drag and divide by zero in it.
    if (px > 0) m_tab = px;
}

int Ruler::MinIndentDist() const
{
    return m_minDist;
}
void Ruler::setMinIndentDist(int px)
{
    m_minDist = px;
}

int Ruler::clientWidth() const
{
    return width();
}

bool Ruler::allowed(IndentId id, int px) const
{
    if (px < 0 || px >= clientWidth() - 4) return false;
    switch (id) {
    case First:
    case Left:
        return m_right - px > m_minDist;
    case Right:
        return px - m_first > m_minDist && px - m_left > m_minDist;
    case Both:
        break;
    }
    return false;
}

void Ruler::IncIndent()
{
    setIndentLeft(m_left + m_tab);
    setIndentFirst(m_first + m_tab);
    Q_EMIT OnIndentChange(Both);
}

void Ruler::DecIndent()
{
    setIndentLeft(m_left - m_tab);
    setIndentFirst(m_first - m_tab);
    Q_EMIT OnIndentChange(Both);
}

QSize Ruler::sizeHint() const
{
    return {300, kHeight};
}

Ruler::Hit Ruler::handleAt(const QPoint &pos) const
{
    const int x = pos.x();
    const int y = pos.y();
    const auto near = [x](int handle) { return qAbs(x - handle) <= kGrab; };
    // The first-line triangle hangs from the top; the left triangle and its block stand at the
    // bottom, so the two never compete even when they share a position.
    if (y < kHeight / 2 - 2) return near(m_first) ? Hit::First : Hit::None;
    if (near(m_left)) return y > kBandBottom ? Hit::Both : Hit::Left;
    if (near(m_right)) return Hit::Right;
    return Hit::None;
}

void Ruler::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_drag != Hit::None) {
        event->ignore();
        return;
    }
    m_drag = handleAt(event->position().toPoint());
    if (m_drag == Hit::None) return;
    m_pressX = event->position().toPoint().x();
    m_startFirst = m_first;
    m_startLeft = m_left;
    m_startRight = m_right;
    m_steps = 0;
}

void Ruler::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag == Hit::None) return;
    // Steps are counted from where the handle was taken, to the nearest whole step of the
    // pointer's travel; the handle walks there one step at a time and stops at the first step
    // it may not take, so it ends as close to its limit as the steps allow.
    const int travel = event->position().toPoint().x() - m_pressX;
    const int half = m_tab / 2;
    const int wanted = travel >= 0 ? (travel + half) / m_tab : -((-travel + half) / m_tab);
    while (m_steps != wanted) {
        const int next = m_steps + (wanted > m_steps ? 1 : -1);
        if (!stepTo(next)) break;
        m_steps = next;
    }
}

bool Ruler::stepTo(int steps)
{
    const int d = steps * m_tab;
    switch (m_drag) {
    case Hit::First:
        if (!allowed(First, m_startFirst + d)) return false;
        m_first = m_startFirst + d;
        break;
    case Hit::Left:
        if (!allowed(Left, m_startLeft + d)) return false;
        m_left = m_startLeft + d;
        break;
    case Hit::Right:
        if (!allowed(Right, m_startRight + d)) return false;
        m_right = m_startRight + d;
        break;
    case Hit::Both:
        if (!allowed(Left, m_startLeft + d) || !allowed(First, m_startFirst + d)) return false;
        m_left = m_startLeft + d;
        m_first = m_startFirst + d;
        break;
    case Hit::None:
        return false;
    }
    update();
    return true;
}

void Ruler::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_drag == Hit::None) {
        event->ignore();
        return;
    }
    const Hit released = m_drag;
    m_drag = Hit::None;
    Q_EMIT OnIndentChange(static_cast<int>(released));
}

void Ruler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    const int w = clientWidth();
    p.fillRect(rect(), pal.color(QPalette::Button));

    // The text band, sunk into the face.
    const int bandRight = qMax(kBandLeft, w - kBandRightGap);
    const QRect band(kBandLeft, kBandTop, bandRight - kBandLeft, kBandBottom - kBandTop);
    p.fillRect(band, Qt::white);
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(band.topLeft(), band.topRight());
    p.drawLine(band.topLeft(), band.bottomLeft());
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(band.bottomLeft() + QPoint(0, 1), band.bottomRight() + QPoint(1, 1));

    // Centimetres from the left edge of the text: a tick every quarter, a longer one at the
    // half, the number at each whole centimetre.
    p.setPen(Qt::black);
    p.setFont(font());
    const QFontMetrics fm(font());
    const int mid = (kBandTop + kBandBottom) / 2;
    for (int quarter = 1;; ++quarter) {
        const int x = kBandLeft + qRound(quarter * kPixelsPerCm / 4);
        if (x >= bandRight) break;
        if (quarter % 4 == 0) {
            const QString n = QString::number(quarter / 4);
            const int tw = fm.horizontalAdvance(n);
            p.drawText(QRect(x - tw, kBandTop, 2 * tw, kBandBottom - kBandTop), Qt::AlignCenter, n);
        } else if (quarter % 2 == 0) {
            p.drawLine(x, mid - 2, x, mid + 2);
        } else {
            p.drawLine(x, mid - 1, x, mid);
        }
    }

    // The handles: raised face with a dark outline.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pal.color(QPalette::WindowText));
    p.setBrush(pal.color(QPalette::Button));
    const auto down = [](int x) {
        return QPolygon({QPoint(x - kHalf, 0), QPoint(x + kHalf, 0), QPoint(x + kHalf, 2),
                         QPoint(x, 2 + kHalf + 1), QPoint(x - kHalf, 2)});
    };
    const auto up = [](int x) {
        return QPolygon({QPoint(x, kBandBottom - kHalf - 3), QPoint(x + kHalf, kBandBottom - 2),
                         QPoint(x + kHalf, kBandBottom), QPoint(x - kHalf, kBandBottom),
                         QPoint(x - kHalf, kBandBottom - 2)});
    };
    p.drawPolygon(down(m_first));
    p.drawPolygon(up(m_left));
    p.drawRect(m_left - kHalf, kBandBottom + 1, 2 * kHalf, kHeight - kBandBottom - 3);
    p.drawPolygon(up(m_right));
    // A light edge on the upper left of each so they read as raised.
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(m_first - kHalf + 1, 1, m_first + kHalf - 1, 1);
    p.drawLine(m_left - kHalf + 1, kBandBottom + 2, m_left - kHalf + 1, kHeight - 3);
    p.drawLine(m_left - kHalf + 1, kBandBottom + 2, m_left + kHalf - 1, kBandBottom + 2);
}

} // namespace tovi
