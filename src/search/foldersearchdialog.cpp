/*
 * Lays out the folder search window and turns a search result into rows, first the hits and then
 * the files that could not be read. Each hit row carries its place as item data: path, line,
 * column and length under the file column, the match's span under the text column. The delegate
 * reads the span back to paint the match, and activating a row reads the place back to ask for it
 * to be opened, so the strings on show are never parsed. The folder has to be set before a result
 * is shown, because names are made relative to it and a changed folder empties the list.
 */
#include "foldersearchdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tovi {
namespace {

// The 内容 column: the line's text with the match in bold on a marker's yellow.
class MarkedTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The style first paints the cell without its text, then the text goes on top in three pieces
    // laid end to end, since the match needs its own font and background.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int start = index.data(FolderSearchDialog::MarkStartRole).toInt();
        const int length = index.data(FolderSearchDialog::MarkLengthRole).toInt();
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // A row for an unreadable file has no span, so both values read as 0 and it is painted as
        // plain text; a span reaching outside the text goes the same way.
        if (length <= 0 || start < 0 || start + length > text.size()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // With the text left in, the style would draw it underneath the three pieces.
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
        const bool selected = opt.state & QStyle::State_Selected;
        const QColor ink = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        QFont bold = opt.font;
        bold.setBold(true);
        const QFontMetrics plainMetrics(opt.font), boldMetrics(bold);
        const QString before = text.left(start), match = text.mid(start, length), after = text.mid(start + length);

        painter->save();
        // Nothing shortens the pieces to the column's width, so without the clip a long line would
        // run out of its cell.
        painter->setClipRect(area);
        int x = area.left();
        const auto draw = [&](const QString &piece, const QFont &font, const QFontMetrics &metrics, const QColor &colour) {
            const QRect r(x, area.top(), metrics.horizontalAdvance(piece), area.height());
            painter->setFont(font);
            painter->setPen(colour);
            painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, piece);
            // QRect::right() is the last pixel inside, hence the + 1: a piece 30 wide at x = 10
            // ends at 39 and the next starts at 40. An empty piece leaves x where it was.
            x = r.right() + 1;
            return r;
        };
        draw(before, opt.font, plainMetrics, ink);
        // Measured in bold, as the match is drawn, and filled before the match is drawn or it
        // would cover it. The match's ink stays black even in a selected row, because this yellow
        // does not follow the palette.
        const QRect mark(x, area.top() + 1, boldMetrics.horizontalAdvance(match), area.height() - 2);
        painter->fillRect(mark, QColor(255, 226, 102));
        draw(match, bold, boldMetrics, QColor(Qt::black));
        draw(after, opt.font, plainMetrics, ink);
        painter->restore();
    }
};

QString countText(const FolderSearch &result)
{
    QString text;
    if (result.hits.isEmpty()) {
        text = u"見つかりません"_s;
    } else {
        // Counts the files that have hits, not the files searched: three hits spread over two
        // files read as 3 件 (2 ファイル).
        QSet<QString> files;
        for (const FolderHit &hit : result.hits) files.insert(hit.file);
        text = u"%1 件 (%2 ファイル)"_s.arg(result.hits.size()).arg(files.size());
    }
    // Added after either text, so that finding nothing in a search cut short is not taken for a
    // full answer.
    if (result.truncated) text += u"（一部のみ）"_s;
    return text;
}

} // namespace

FolderSearchDialog::FolderSearchDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FolderSearchDialog"_s);
    setWindowTitle(u"フォルダ内を検索"_s);
    setAccessibleName(windowTitle());
    setModal(false);

    auto *column = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    column->addLayout(top);
    auto *folderLabel = new QLabel(u"フォルダ(&D):"_s, this);
    m_folderEdit = new QLineEdit(this);
    m_folderEdit->setObjectName(u"FolderSearchFolder"_s);
    m_folderEdit->setAccessibleName(u"検索するフォルダ"_s);
    m_folderEdit->setReadOnly(true);
    m_folderEdit->setMinimumWidth(320);
    folderLabel->setBuddy(m_folderEdit);
    top->addWidget(folderLabel);
    top->addWidget(m_folderEdit, 1);

    auto *options = new QHBoxLayout;
    column->addLayout(options);
    m_subfolders = new QCheckBox(u"サブフォルダも検索(&S)"_s, this);
    m_subfolders->setObjectName(u"FolderSubfolders"_s);
    m_subfolders->setAccessibleName(u"サブフォルダも検索"_s);
    options->addWidget(m_subfolders);
    options->addStretch(1);
    m_search = new QPushButton(u"検索(&F)"_s, this);
    m_search->setObjectName(u"FolderSearchButton"_s);
    m_search->setAccessibleName(u"検索"_s);
    // Enter on a hit opens it; it must not also press a default button and search again.
    m_search->setAutoDefault(false);
    options->addWidget(m_search);
    auto *close = new QPushButton(u"閉じる"_s, this);
    close->setObjectName(u"FolderSearchClose"_s);
    close->setAccessibleName(u"閉じる"_s);
    close->setAutoDefault(false);
    options->addWidget(close);
    // The box is read at the moment of the click, so the request carries the choice as it then
    // stands.
    connect(m_search, &QPushButton::clicked, this, [this] { Q_EMIT searchRequested(subfolders()); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    m_results = new QTreeWidget(this);
    m_results->setObjectName(u"FolderSearchResults"_s);
    m_results->setAccessibleName(u"検索結果"_s);
    m_results->setHeaderLabels({u"ファイル"_s, u"行"_s, u"内容"_s});
    m_results->setRootIsDecorated(false);
    // The view can take one row's height for all instead of measuring each, which matters with
    // very many hits. It holds because hit texts come with their line breaks already turned into
    // spaces.
    m_results->setUniformRowHeights(true);
    m_results->setAllColumnsShowFocus(true);
    m_results->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view does not take ownership of a delegate; making it a child of the tree is what frees
    // it.
    m_results->setItemDelegateForColumn(TextColumn, new MarkedTextDelegate(m_results));
    m_results->header()->setStretchLastSection(true);
    m_results->setColumnWidth(FileColumn, 160);
    m_results->setColumnWidth(LineColumn, 56);
    m_results->setMinimumSize(560, 240);
    column->addWidget(m_results, 1);
    // Activation is a double click or Enter, as the platform has it.
    connect(m_results, &QTreeWidget::itemActivated, this, &FolderSearchDialog::activate);

    m_status = new QLabel(this);
    m_status->setObjectName(u"FolderSearchStatus"_s);
    m_status->setAccessibleName(u"件数"_s);
    column->addWidget(m_status);
}

void FolderSearchDialog::setFolder(const QString &folder)
{
    // Setting the same folder again keeps the list. The strings are compared as given, so a
    // different spelling of one folder counts as a change.
    if (folder == m_folder) return;
    m_folder = folder;
    m_folderEdit->setText(QDir::toNativeSeparators(folder));
    m_folderEdit->setToolTip(m_folderEdit->text());
    clearResult();
}

bool FolderSearchDialog::subfolders() const
{
    return m_subfolders->isChecked();
}

void FolderSearchDialog::setSubfolders(bool on)
{
    m_subfolders->setChecked(on);
}

QString FolderSearchDialog::shownName(const QString &path) const
{
    // With /a as the folder, /a/b/c.txt shows as b/c.txt; with no folder set the full path is
    // shown.
    const QString relative = m_folder.isEmpty() ? path : QDir(m_folder).relativeFilePath(path);
    return QDir::toNativeSeparators(relative);
}

void FolderSearchDialog::showResult(const FolderSearch &result)
{
    m_results->clear();
    // The rows are gathered without a parent and handed over in one call, which spares the view an
    // update per row; the tree owns them from then on.
    QList<QTreeWidgetItem *> rows;
    rows.reserve(result.hits.size() + result.unreadable.size());
    for (const FolderHit &hit : result.hits) {
        auto *item = new QTreeWidgetItem({shownName(hit.file), QString::number(hit.line), hit.text});
        item->setToolTip(FileColumn, QDir::toNativeSeparators(hit.file));
        item->setTextAlignment(LineColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(FileColumn, PathRole, hit.file);
        item->setData(FileColumn, LineRole, hit.line);
        item->setData(FileColumn, ColumnRole, hit.column);
        item->setData(FileColumn, LengthRole, hit.length);
        // Kept under the text column because the delegate is given that column's index and asks it
        // for the span.
        item->setData(TextColumn, MarkStartRole, hit.textStart);
        item->setData(TextColumn, MarkLengthRole, hit.textLength);
        rows.append(item);
    }
    for (const QString &path : result.unreadable) {
        // No PathRole is set here, and activate relies on that to tell this row from a hit.
        auto *item = new QTreeWidgetItem({shownName(path), QString(), u"読めません"_s});
        item->setToolTip(FileColumn, QDir::toNativeSeparators(path));
        rows.append(item);
    }
    m_results->addTopLevelItems(rows);
    // Gives the keyboard a row to start from; when there are no hits this is the first unreadable
    // file.
    if (!rows.isEmpty()) m_results->setCurrentItem(rows.first());
    setStatus(countText(result));
}

void FolderSearchDialog::clearResult()
{
    m_results->clear();
    setStatus(QString());
}

QString FolderSearchDialog::statusText() const
{
    return m_status->text();
}

void FolderSearchDialog::setStatus(const QString &text)
{
    m_status->setText(text);
    // The count is read out with the label's name and, when it changes, announced.
    m_status->setAccessibleDescription(text);
}

void FolderSearchDialog::activate(QTreeWidgetItem *item)
{
    if (!item) return;
    const QVariant path = item->data(FileColumn, PathRole);
    if (!path.isValid()) return; // a file that could not be read has no place to open
    // The place is taken from the file column whichever cell was activated, since only that column
    // holds it.
    Q_EMIT openRequested(path.toString(), item->data(FileColumn, LineRole).toInt(),
                         item->data(FileColumn, ColumnRole).toInt(), item->data(FileColumn, LengthRole).toInt());
}

void FolderSearchDialog::present()
{
    // On a window already visible show() changes nothing, so the two calls after it bring the
    // window forward and ask for the keyboard focus.
    show();
    raise();
    activateWindow();
}

} // namespace tovi
