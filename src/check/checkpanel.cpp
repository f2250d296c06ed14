/*
 * Shows the findings of a check as a list with buttons to ignore, replace, check again and edit
 * the rules. The panel does not touch the manuscript: it turns clicks and activated rows into
 * signals and gets new results through setFindings(). Each refill builds one row per finding in
 * the same order, so a row's number is also its index in m_findings, which the button handlers
 * rely on.
 */
#include "checkpanel.h"

#include "checkrulesdialog.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tovi {
namespace {

// The order must match the header labels set in the constructor.
enum Column { Kind, Place, Context, Advice };
constexpr int kMarkRole = Qt::UserRole;      // QPoint(start, length) of the finding in the context
constexpr int kIndexRole = Qt::UserRole + 1; // the finding's index

// Draws the text around a finding with the finding marked.
class ContextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Works in two passes: the style draws the cell without its text, then a text layout draws the
    // text over it with the finding highlighted.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        // Emptied so that the style paints only background, selection and focus; otherwise the
        // text would appear twice.
        o.text.clear();
        const QWidget *w = option.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
        const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w).adjusted(2, 0, -2, 0);
        const QPoint mark = index.data(kMarkRole).toPoint();
        QTextLayout layout(text, o.font);
        QTextCharFormat marked;
        marked.setBackground(QColor(255, 226, 120));
        // Fixed to black because the text of a selected row may be light, which would be hard to
        // read on the yellow mark.
        marked.setForeground(Qt::black);
        marked.setFontWeight(QFont::Bold);
        // A finding of length 0 still gets one character marked, so its place can be seen.
        layout.setFormats({{mark.x(), std::max(mark.y(), 1), marked}});
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Wide enough that the context stays on one line; the clip rectangle below cuts what does
        // not fit in the cell.
        line.setLineWidth(1e6);
        layout.endLayout();
        painter->save();
        painter->setClipRect(r);
        painter->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        layout.draw(painter, QPointF(r.left(), r.top() + (r.height() - line.height()) / 2));
        painter->restore();
    }
};

QString placeText(const CheckFinding &f, const std::function<std::optional<std::pair<int, int>>(int)> &place)
{
    QString text = QStringLiteral("%1 行 %2 字").arg(f.line).arg(f.column);
    if (place)
        if (const auto sheet = place(f.position))
            text += QStringLiteral("（%1 枚目 %2 行）").arg(sheet->first).arg(sheet->second);
    return text;
}

} // namespace

CheckPanel::CheckPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CheckPanel"));
    setAccessibleName(QStringLiteral("入稿チェック"));

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("CheckCount"));
    m_recheck = new QPushButton(QStringLiteral("再チェック"), this);
    m_recheck->setObjectName(QStringLiteral("CheckAgain"));
    m_recheck->setAccessibleName(m_recheck->text());
    m_rules = new QPushButton(QStringLiteral("ルール..."), this);
    m_rules->setObjectName(QStringLiteral("CheckRules"));
    m_rules->setAccessibleName(QStringLiteral("ルール"));
    // The user's list of preferred forms offers a replacement: 置換 puts it in.
    m_replace = new QPushButton(QStringLiteral("置換"), this);
    m_replace->setObjectName(QStringLiteral("CheckReplace"));
    m_replace->setAccessibleName(m_replace->text());
    m_replace->setEnabled(false);
    // 無視: this finding is no finding for this manuscript from now on.
    m_ignore = new QPushButton(QStringLiteral("無視"), this);
    m_ignore->setObjectName(QStringLiteral("CheckIgnore"));
    m_ignore->setAccessibleName(m_ignore->text());
    m_ignore->setEnabled(false);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("CheckFindings"));
    m_list->setAccessibleName(QStringLiteral("入稿チェックの結果"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({QStringLiteral("種類"), QStringLiteral("場所"), QStringLiteral("内容"), QStringLiteral("対処")});
    // The view does not take ownership of a delegate; passing m_list as its parent is what gets it
    // deleted.
    m_list->setItemDelegateForColumn(Context, new ContextDelegate(m_list));
    m_list->header()->setStretchLastSection(true);
    m_list->setTextElideMode(Qt::ElideRight);
    // Measured in full-width characters so that it follows the font: at 16 pixels each the minimum
    // is 480.
    setMinimumWidth(m_list->fontMetrics().horizontalAdvance(u'国') * 30);

    auto *top = new QHBoxLayout;
    top->addWidget(m_count, 1);
    top->addWidget(m_ignore);
    top->addWidget(m_replace);
    top->addWidget(m_recheck);
    top->addWidget(m_rules);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // Ignoring is possible for any current row, replacing only where the finding brings a
    // replacement text.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        const int i = item ? m_list->indexOfTopLevelItem(item) : -1;
        m_replace->setEnabled(i >= 0 && i < m_findings.size() && !m_findings[i].replacement.isEmpty());
        m_ignore->setEnabled(i >= 0 && i < m_findings.size());
    });
    connect(m_ignore, &QPushButton::clicked, this, [this] {
        // The current row is looked up at the click; without one the index is -1 and nothing is
        // emitted.
        const int i = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
        if (i >= 0 && i < m_findings.size()) Q_EMIT ignoreRequested(m_findings[i]);
    });
    connect(m_replace, &QPushButton::clicked, this, [this] {
        const int i = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
        if (i < 0 || i >= m_findings.size() || m_findings[i].replacement.isEmpty()) return;
        // The receiver checks again while the signal is being delivered, which replaces
        // m_findings, so f must not be used after the emit.
        const CheckFinding &f = m_findings[i];
        Q_EMIT replaceRequested(f.position, f.length, f.replacement);
    });
    layout->addLayout(top);
    layout->addWidget(m_list, 1);

    connect(m_recheck, &QPushButton::clicked, this, &CheckPanel::recheckRequested);
    connect(m_rules, &QPushButton::clicked, this, &CheckPanel::openRules);
    // Enter and a double click both activate a row.
    connect(m_list, &QTreeWidget::activated, this, [this](const QModelIndex &index) {
        // Any column can be activated, but the index is stored only in the first. Read from
        // another cell it would come back as 0 and select the first finding.
        const int i = index.siblingAtColumn(Kind).data(kIndexRole).toInt();
        if (i >= 0 && i < m_findings.size()) Q_EMIT selectRequested(m_findings[i].position, m_findings[i].length);
    });
    // Puts the count label and column widths in their empty state before any findings arrive.
    fill();
}

// The findings are stored before the refill because fill() and the row handlers read m_findings,
// not the argument.
void CheckPanel::setFindings(const QList<CheckFinding> &findings)
{
    m_findings = findings;
    fill();
}

// Kept and called for each row at every refill; refilling now brings rows already shown up to
// date.
void CheckPanel::setSheetPlace(std::function<std::optional<std::pair<int, int>>(int)> place)
{
    m_place = std::move(place);
    fill();
}

// Rebuilds all rows from m_findings. It is the one place where rows are made, so the match between
// row number and finding index is kept here; sorting the list would break it for the buttons.
void CheckPanel::fill()
{
    m_list->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(m_findings.size());
    for (int i = 0; i < m_findings.size(); ++i) {
        const CheckFinding &f = m_findings[i];
        auto *item = new QTreeWidgetItem;
        item->setText(Kind, checkRuleName(f.rule));
        item->setData(Kind, kIndexRole, i);
        item->setText(Place, placeText(f, m_place));
        item->setText(Context, f.context);
        item->setData(Context, kMarkRole, QPoint(f.contextStart, f.contextLength));
        // The highlight is only visible, so a screen reader gets the finding repeated in quotes:
        // 「彼は①と」 with the mark (2, 1) reads "彼は①と（「①」）". Passing both strings in one arg() call
        // keeps a "%2" in the manuscript from being taken as a placeholder.
        item->setData(Context, Qt::AccessibleTextRole,
                      QStringLiteral("%1（「%2」）").arg(f.context, f.context.mid(f.contextStart, f.contextLength)));
        item->setText(Advice, f.message);
        item->setToolTip(Advice, f.message);
        item->setToolTip(Kind, item->text(Kind));
        items << item;
    }
    // Added in one call rather than row by row; the tree owns the items from here on.
    m_list->addTopLevelItems(items);
    // Each column as wide as it needs, the kind's no wider than its share: a long rule name is
    // cut (its whole name is in the tooltip) before the place and the text around it are.
    const int em = m_list->fontMetrics().horizontalAdvance(u'国');
    for (int c : {Kind, Place, Context}) m_list->resizeColumnToContents(c);
    // With 国 16 pixels wide the column stops at 128, even if a rule name needs 200.
    m_list->setColumnWidth(Kind, std::min(m_list->columnWidth(Kind), em * 8));
    // Making the first row current also sets the two row buttons through currentItemChanged. The
    // editor's selection does not move, since that takes an activated row.
    if (!items.isEmpty()) m_list->setCurrentItem(items.first());
    const QString count =
        m_findings.isEmpty() ? QStringLiteral("問題は見つかりませんでした") : QStringLiteral("%1 件").arg(m_findings.size());
    m_count->setText(count);
    // The label's accessible name is its text, so a screen reader hears each new count.
    m_count->setAccessibleName(count);
}

// open() returns at once, so the dialog lives on the heap and deletes itself when closed.
// Accepting it asks for a new check under the changed rules; cancelling leaves the list as it is.
void CheckPanel::openRules()
{
    auto *dialog = new CheckRulesDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, &CheckPanel::recheckRequested);
    dialog->open();
}

} // namespace tovi
