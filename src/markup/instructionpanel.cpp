/*
 * Mirrors an InstructionList in a read-only table and reports the place of the row the user
 * activates. A change of the list starts a single-shot timer; when it runs out, refresh() hands
 * the items to follow(), which turns the difference between old and new rows into model signals,
 * and then the count is rewritten. Double click and Enter both end in requestCurrent(), which
 * first catches up with a waiting refresh.
 */
#include "instructionpanel.h"

#include "base/statuspanel.h"
#include "instructionlist.h"

#include <QAbstractTableModel>
#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace tovi {

// The panel's rows: a copy of the list's items as they were at the last refresh, so that the
// view always reads rows that the model has announced.
class InstructionRows : public QAbstractTableModel {
public:
    // Columns stands last so that its value, 4, is the number of columns; a new column goes before
    // it and needs a case in headerData() and data().
    enum Column { KindColumn, LineColumn, ContentColumn, FollowingColumn, Columns };

    using QAbstractTableModel::QAbstractTableModel;

    // Empty until setSheetPlace(). It is asked again whenever a line cell is read, so its answers
    // are not kept in the rows.
    InstructionPanel::SheetPlace sheetPlace;
    std::vector<InstructionItem> rows;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // Only the invisible root has rows: in a flat table a cell has no children.
        return parent.isValid() ? 0 : int(rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : Columns; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        switch (section) {
        case KindColumn:
            return QStringLiteral("種類");
        case LineColumn:
            return QStringLiteral("行");
        case ContentColumn:
            return QStringLiteral("内容");
        case FollowingColumn:
            return QStringLiteral("対象");
        }
        return {};
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= rows.size()) return {};
        // The tooltip repeats the cell's text, so that what a narrow column elides can still be
        // read.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) return {};
        const InstructionItem &item = rows[size_t(index.row())];
        switch (index.column()) {
        case KindColumn:
            return itemKindName(item);
        case LineColumn:
            return lineText(item);
        case ContentColumn:
            return itemContent(item);
        case FollowingColumn:
            return item.following;
        }
        return {};
    }

    QString lineText(const InstructionItem &item) const
    {
        // The callback may give no place for a position; the paragraph number then stands in for
        // it.
        if (sheetPlace) {
            if (const std::optional<std::pair<int, int>> place = sheetPlace(item.position))
                return QStringLiteral("%1 枚目 %2 行").arg(place->first).arg(place->second);
        }
        return QString::number(item.line);
    }

    // Takes the list's items: the rows between the unchanged head and the unchanged (only
    // moved) tail are replaced, the moved ones get their new places.
    void follow(const std::vector<InstructionItem> &now)
    {
        const size_t common = std::min(rows.size(), now.size());
        size_t head = 0;
        // The head compares whole items, position and line included, so its rows need no update at
        // all.
        while (head < common && rows[head] == now[head])
            ++head;
        // Leaves out position and line, which an edit further up shifts without changing the row
        // otherwise.
        const auto moved = [](const InstructionItem &a, const InstructionItem &b) {
            return a.kind == b.kind && a.length == b.length && a.text == b.text && a.following == b.following;
        };
        size_t tail = 0;
        // Stopping at common - head keeps a row from counting in both head and tail. If two rows
        // become three and the first two are equal, head is 2 and tail 0, so one row is inserted
        // at 2.
        while (tail < common - head && moved(rows[rows.size() - 1 - tail], now[now.size() - 1 - tail]))
            ++tail;
        const int first = int(head);
        const int oldEnd = int(rows.size() - tail);
        const int newEnd = int(now.size() - tail);
        // With as many new rows as old in the middle they are overwritten in place, which keeps
        // the selection. If only row 3 of 10 changed, head is 3 and tail 6, so both ends are 4 and
        // just row 3 is announced.
        if (oldEnd - first == newEnd - first) {
            std::copy(now.begin() + first, now.begin() + newEnd, rows.begin() + first);
            if (newEnd > first) Q_EMIT dataChanged(index(first, 0), index(newEnd - 1, Columns - 1));
        } else {
            // Qt wants the rows changed between each begin and end call, and takes the last row
            // inclusively, hence the - 1 and the tests that skip an empty range.
            if (oldEnd > first) {
                beginRemoveRows({}, first, oldEnd - 1);
                rows.erase(rows.begin() + first, rows.begin() + oldEnd);
                endRemoveRows();
            }
            if (newEnd > first) {
                beginInsertRows({}, first, newEnd - 1);
                rows.insert(rows.begin() + first, now.begin() + first, now.begin() + newEnd);
                endInsertRows();
            }
        }
        // The tail's places; with sheets every line may have moved, since text anywhere before
        // can push them onto another sheet.
        bool linesMoved = false;
        // Both vectors have the same size by now, so the tail pairs up counting from the end.
        for (size_t i = 0; i < tail; ++i) {
            InstructionItem &row = rows[rows.size() - 1 - i];
            const InstructionItem &item = now[now.size() - 1 - i];
            linesMoved = linesMoved || row.line != item.line;
            row.position = item.position;
            row.line = item.line;
        }
        // A changed position alone needs no signal without sheets, since no column shows it.
        if (sheetPlace && !rows.empty())
            Q_EMIT dataChanged(index(0, LineColumn), index(int(rows.size()) - 1, LineColumn));
        else if (linesMoved)
            Q_EMIT dataChanged(index(newEnd, LineColumn), index(int(rows.size()) - 1, LineColumn));
    }
};

InstructionPanel::InstructionPanel(InstructionList *list, QWidget *parent) : QFrame(parent), m_list(list)
{
    setObjectName(QStringLiteral("InstructionPanel"));
    setAccessibleName(QStringLiteral("指定一覧"));

    m_rows = new InstructionRows(this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("InstructionView"));
    m_view->setAccessibleName(QStringLiteral("指定と原稿用紙"));
    m_view->setModel(m_rows);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->verticalHeader()->hide();
    // One row at a time is selected: the corner's select-all button has nothing to do.
    m_view->setCornerButtonEnabled(false);
    // The table view has no accessor for its corner button, so it is looked up among the children.
    if (auto *corner = m_view->findChild<QAbstractButton *>()) corner->setAccessibleName(QStringLiteral("すべて選択"));
    // One line per row, of the font's height: the view then lays out no row by its content.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    QHeaderView *header = m_view->horizontalHeader();
    header->setAccessibleName(QStringLiteral("列見出し"));
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    // Widths are counted in full-width characters, so the columns grow with the font.
    const int em = m_view->fontMetrics().horizontalAdvance(u'国');
    m_view->setColumnWidth(InstructionRows::KindColumn, em * 5);
    m_view->setColumnWidth(InstructionRows::LineColumn, em * 7); // room for "12 枚目 20 行"
    m_view->setColumnWidth(InstructionRows::ContentColumn, em * 16);
    // Keys go to the view, which has the focus, so Enter has to be caught there.
    m_view->installEventFilter(this);
    connect(m_view, &QAbstractItemView::doubleClicked, this, &InstructionPanel::requestCurrent);

    auto *count = new StatusPanel(QString(), this);
    count->setObjectName(QStringLiteral("InstructionCount"));
    count->setAccessibleName(QStringLiteral("件数"));
    m_count = count;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(m_count);
    layout->addWidget(m_view, 1);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &InstructionPanel::refresh);
    // A running timer is not restarted: the changes within one pause share a refresh, and steady
    // typing cannot put it off.
    connect(m_list, &InstructionList::changed, this, [this] {
        if (!m_timer->isActive()) m_timer->start();
    });
    // The list may already hold items, and changed() tells only of later changes.
    refresh();
}

InstructionPanel::~InstructionPanel() = default;

// An empty function brings the paragraph numbers back. The rows themselves stay as they are; the
// view only has to read the line column again.
void InstructionPanel::setSheetPlace(SheetPlace place)
{
    m_rows->sheetPlace = std::move(place);
    if (!m_rows->rows.empty())
        Q_EMIT m_rows->dataChanged(m_rows->index(0, InstructionRows::LineColumn),
                                   m_rows->index(m_rows->rowCount() - 1, InstructionRows::LineColumn));
}

void InstructionPanel::refresh()
{
    // After a direct call the waiting timeout would only repeat this work. An active timer also
    // means to requestCurrent() that the rows are behind.
    m_timer->stop();
    m_rows->follow(m_list->items());
    showCount();
}

void InstructionPanel::showCount()
{
    showPanelText(m_count, QStringLiteral("%1 件").arg(m_rows->rowCount()));
}

void InstructionPanel::requestCurrent()
{
    // Rows still waiting for the list would give an old place; the current row moves with
    // them.
    if (m_timer->isActive()) refresh();
    // Read after the refresh, which may have removed the row; without a current row this is -1.
    const int row = m_view->currentIndex().row();
    if (row < 0 || row >= m_rows->rowCount()) return;
    const InstructionItem &item = m_rows->rows[size_t(row)];
    Q_EMIT selectRequested(item.position, item.length);
}

bool InstructionPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Enter is consumed only when there is a current row; otherwise the view gets the key as
    // usual.
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_view->currentIndex().isValid()) {
            requestCurrent();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace tovi
