#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tovi {

// A pair of up/down arrows bound to an edit box: each click steps the position by one within
// [minimum, maximum], without wrapping around, and writes it into the edit box. The Up and
// Down keys in the edit box step as the arrows do.
class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QWidget *parent = nullptr);

    void setAssociate(QLineEdit *edit);
    void setRange(int minimum, int maximum);
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    int position() const { return m_position; }
    void setPosition(int position);

Q_SIGNALS:
    void clicked(bool up);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void step(int delta);

    QLineEdit *m_edit = nullptr;
    QToolButton *m_up;
    QToolButton *m_down;
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
};

} // namespace tovi
