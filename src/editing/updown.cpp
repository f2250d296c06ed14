/*
 * The two buttons and the Up and Down keys of the bound edit box meet in step(), which takes over
 * a typed number, moves by one through setPosition() and emits clicked. setPosition() keeps the
 * position in range and copies it to the box. Calling setPosition() or setRange() directly emits
 * no clicked.
 */
#include "updown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovi {

UpDown::UpDown(QWidget *parent) : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton *b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setAccessibleName(QStringLiteral("増やす"));
    m_down->setAccessibleName(QStringLiteral("減らす"));
    connect(m_up, &QToolButton::clicked, this, [this] { step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
}

void UpDown::setAssociate(QLineEdit *edit)
{
    // The box bound before must stop feeding its arrow keys to this control.
    if (m_edit) m_edit->removeEventFilter(this);
    m_edit = edit;
    if (m_edit) {
        m_edit->setText(QString::number(m_position));
        m_edit->installEventFilter(this);
    }
}

bool UpDown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress && isEnabled()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::setRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = maximum;
    // Bounds the held position again: at 80, a new range of 0 to 50 gives 50.
    setPosition(m_position);
}

void UpDown::setPosition(int position)
{
    m_position = qBound(m_min, position, m_max);
    if (m_edit) m_edit->setText(QString::number(m_position));
}

void UpDown::step(int delta)
{
    // The edit box may have been typed into since the last step.
    if (m_edit) {
        bool ok = false;
        const int typed = m_edit->text().toInt(&ok);
        // With a maximum of 100, a typed 250 becomes 100 and a step down gives 99; text that is no
        // number leaves the last position as the base.
        if (ok) m_position = qBound(m_min, typed, m_max);
    }
    setPosition(m_position + delta);
    // Emitted at a limit too, where the position stays put.
    Q_EMIT clicked(delta > 0);
}

} // namespace tovi
