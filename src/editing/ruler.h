#pragma once

#include <QFont>
#include <QWidget>

namespace tovi {

// The ruler above the text: a scale in pixels with three indent handles (first line, the
// following lines, right) and a block under the left handle that drags the first two together.
// Positions are whole pixels from the ruler's left edge. A write the ruler cannot show (below
// 0, at or beyond width − 4, or within MinIndentDist of the right handle) is ignored and the
// handle stays where it was; writes never raise OnIndentChange. Releasing the left button on a
// handle pressed with it raises OnIndentChange with its IndentID, moved or not; while dragged,
// a handle moves in steps of RulerTab.
class Ruler : public QWidget {
    Q_OBJECT
public:
    // IndentID of OnIndentChange.
    enum IndentId { First = 0, Left = 1, Right = 2, Both = 3 };

    explicit Ruler(QWidget *parent = nullptr);

    int IndentFirst() const;
    void setIndentFirst(int px);
    int IndentLeft() const;
    void setIndentLeft(int px);
    int IndentRight() const;
    void setIndentRight(int px);

    int MarginRight() const;
    void setMarginRight(int px);
    int RulerTab() const;     // 10 unless set
    void setRulerTab(int px);
    int MinIndentDist() const; // 50 unless set
    void setMinIndentDist(int px);

    // The width the handle positions are measured in.
    int clientWidth() const;

    // Each writes IndentLeft and then IndentFirst one RulerTab further right (Inc) or left
    // (Dec), each write refused by the rules above on its own, then raises OnIndentChange(Both).
    void IncIndent();
    void DecIndent();

    QSize sizeHint() const override;

Q_SIGNALS:
    void OnIndentChange(int IndentID);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The handle a left press took; the values match IndentId.
    enum class Hit { None = -1, First = 0, Left = 1, Right = 2, Both = 3 };

    bool allowed(IndentId id, int px) const;
    Hit handleAt(const QPoint &pos) const;
    bool stepTo(int steps);

    int m_first = 0;
    int m_left = 0;
    int m_right = 214;
    int m_marginRight = 56;
    int m_tab = 10;
    int m_minDist = 50;

    Hit m_drag = Hit::None;
    int m_pressX = 0;
    int m_startFirst = 0;
    int m_startLeft = 0;
    int m_startRight = 0;
    int m_steps = 0;
};

} // namespace tovi
