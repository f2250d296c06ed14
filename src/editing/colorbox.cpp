#include "colorbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace tovi {

namespace {

constexpr int kValueRole = Qt::UserRole;

// A swatch filling the rectangle. An entry without a colour (a "標準" whose DefaultColor is
// clNone) shows the plain text background struck through, the usual sign for "no colour".
void paintSwatch(QPainter *p, const QRect &r, TColor value, const QPalette &pal)
{
    p->save();
    p->setPen(pal.color(QPalette::Dark));
    const QRect frame = r.adjusted(0, 0, -1, -1);
    if (value == clNone) {
        p->setBrush(pal.color(QPalette::Base));
        p->drawRect(frame);
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(QColor(0xd0, 0, 0), 1));
        p->drawLine(QPointF(frame.left() + 1.5, frame.bottom() - 0.5),
                    QPointF(frame.right() - 0.5, frame.top() + 1.5));
    } else {
        p->setBrush(toQColor(value));
        p->drawRect(frame);
    }
    p->restore();
}

// Paints an item as its swatch; the item's text, its name, stays for accessibility only.
class SwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        opt.icon = QIcon();
        // The highlight shows as the margin around the chosen swatch.
        const QWidget *w = opt.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, w);
        paintSwatch(painter, opt.rect.adjusted(2, 2, -2, -2), index.data(kValueRole).toUInt(), opt.palette);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Not the width of the names: the list is as narrow as the box.
        return {24, option.fontMetrics.height() + 2};
    }
};

} // namespace

ColorBox::ColorBox(QWidget *parent) : NamedComboBox(parent)
{
    addItem(QStringLiteral("標準"), QVariant::fromValue(uint(clNone)));
    for (const ColorEntry &e : basicColors())
        addItem(QString::fromUtf16(e.name), QVariant::fromValue(uint(e.value)));
    for (const ColorEntry &e : extendedColors())
        addItem(QString::fromUtf16(e.name), QVariant::fromValue(uint(e.value)));
    setItemDelegate(new SwatchDelegate(this));
    setMaxVisibleItems(15);
    // Styles that open a pick-only list as a menu over the field show every entry and ignore
    // the number of visible rows.
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(1);
    setCurrentIndex(-1);
    connect(this, &QComboBox::activated, this, &ColorBox::OnChange);
}

TColor ColorBox::DefaultColor() const
{
    return itemData(0, kValueRole).toUInt();
}

void ColorBox::setDefaultColor(TColor color)
{
    setItemData(0, QVariant::fromValue(uint(color)), kValueRole);
    update();
}

TColor ColorBox::Selected() const
{
    const int i = currentIndex();
    return i < 0 ? clNone : TColor(itemData(i, kValueRole).toUInt());
}

void ColorBox::setSelected(TColor color)
{
    int found = -1;
    if (color != clNone) {
        for (int i = 0; i < count() && found < 0; ++i)
            if (itemData(i, kValueRole).toUInt() == color) found = i;
    }
    setCurrentIndex(found);
}

void ColorBox::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    if (currentIndex() < 0) return;
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    paintSwatch(&p, field.adjusted(1, 1, -1, -1), Selected(), palette());
}

} // namespace tovi
