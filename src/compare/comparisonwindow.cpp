/*
 * Shows the newer of two documents with its differences from the older one marked in place, next
 * to a list of the changes. Control runs one way: compare() stores copies of both documents,
 * recompare() runs the comparison with the ticked options, and rebuild() makes the marked document
 * and fills the list. From then on the list's current row leads, and showChange() selects the
 * matching passage in the view. The changes, the start positions in the marked copy and the list
 * rows share one index, so they have to be renewed together and kept in the same order.
 */
#include "comparisonwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tovi {
namespace {

// Red marks text put in or taken out; orange marks text that stays and only looks different.
const QColor kRed(220, 0, 0);
const QColor kFormatting(230, 120, 0);

// What a change's two texts read as in a list: a break as ↵, nothing as a dash.
QString shown(const QString &text)
{
    if (text.isEmpty()) return QStringLiteral("―");
    QString s = text;
    s.replace(u'\n', u'↵');
    // The limit is 40 with the ellipsis counted: a text of 41 is cut to 39 plus the mark, one of
    // exactly 40 stays whole.
    return s.size() > 40 ? s.left(39) + u'…' : s;
}

} // namespace

// Works on a clone, so newer keeps its content. Relies on the changes being in the newer text's
// order, without which neither the running shift nor the backward pass would hold. If starts is
// given, it receives one position for each change, counted in the marked copy.
std::unique_ptr<QTextDocument> markedDocument(const QTextDocument &newer, const Comparison &comparison,
                                              QList<int> *starts)
{
    std::unique_ptr<QTextDocument> marked(newer.clone());
    const QList<TextChange> &changes = comparison.changes;
    // Where each change begins once the taken-out text stands in the marked copy before it.
    QList<int> at;
    at.reserve(changes.size());
    int shift = 0;
    for (const TextChange &c : changes) {
        at.append(c.newStart + shift);
        // Only text that gets inserted moves what follows. With a replacement at 5 that took out 3
        // characters and an insertion at 10, the starts are 5 and 13. A Formatting change also
        // carries an oldText, but it is never inserted and so adds nothing.
        if (c.kind == TextChange::Deletion || c.kind == TextChange::Replacement) shift += int(c.oldText.size());
    }
    // From the last to the first, so that the newer text's positions hold for the ones before.
    QTextCursor cursor(marked.get());
    cursor.beginEditBlock();
    for (qsizetype i = changes.size() - 1; i >= 0; --i) {
        const TextChange &c = changes[i];
        if (c.kind == TextChange::Formatting) {
            QTextCharFormat f;
            f.setUnderlineStyle(QTextCharFormat::DotLine);
            f.setUnderlineColor(kFormatting);
            cursor.setPosition(c.newStart);
            cursor.setPosition(c.newStart + c.newLength, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(f);
            continue;
        }
        // The new text is formatted before the old text goes in at the same position; the other
        // way round, newStart would already point at the struck-out text.
        if (c.newLength > 0) {
            QTextCharFormat put;
            put.setForeground(kRed);
            put.setFontUnderline(true);
            cursor.setPosition(c.newStart);
            cursor.setPosition(c.newStart + c.newLength, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(put);
        }
        if (!c.oldText.isEmpty()) {
            cursor.setPosition(c.newStart);
            // Taking the format found at the cursor lets the removed text keep the font of its
            // surroundings. At the start of a paragraph that is the format of the character after
            // the cursor, perhaps just underlined as new text, so the underline is switched off
            // below.
            QTextCharFormat out = cursor.charFormat();
            out.setForeground(kRed);
            out.setFontStrikeOut(true);
            out.setFontUnderline(false);
            // A '\n' in the old text starts a new paragraph here and still takes up one position,
            // which is why the shift can be counted from the text's size.
            cursor.insertText(c.oldText, out);
        }
    }
    cursor.endEditBlock();
    if (starts) *starts = at;
    return marked;
}

ComparisonWindow::ComparisonWindow(QWidget *parent) : QMainWindow(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ComparisonWindow"));
    setWindowTitle(QStringLiteral("赤字照合"));
    setAccessibleName(windowTitle());
    // Closing only hides the window; its documents and results stay until the owner destroys it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    m_names = new QLabel(central);
    m_names->setObjectName(QStringLiteral("ComparedFiles"));
    column->addWidget(m_names);
    auto *options = new QHBoxLayout;
    auto box = [&](const QString &name, const QString &caption) {
        auto *b = new QCheckBox(caption, central);
        b->setObjectName(name);
        QString spoken = caption;
        // The spoken name leaves out the shortcut letter, so a box with another letter needs it
        // added here.
        spoken.remove(QStringLiteral("(&B)")).remove(QStringLiteral("(&Z)")).remove(QStringLiteral("(&L)"));
        b->setAccessibleName(spoken);
        options->addWidget(b);
        connect(b, &QCheckBox::toggled, this, [this] { recompare(); });
        return b;
    };
    m_ignoreBlanks = box(QStringLiteral("IgnoreBlanks"), QStringLiteral("空白を無視(&B)"));
    m_ignoreWidth = box(QStringLiteral("IgnoreWidth"), QStringLiteral("全角と半角を区別しない(&Z)"));
    m_ignoreLineBreaks = box(QStringLiteral("IgnoreLineBreaks"), QStringLiteral("段落内の改行を無視(&L)"));
    options->addStretch(1);
    column->addLayout(options);

    auto *split = new QSplitter(central);
    // Being created with the splitter as parent places a widget in it, so the order of creation
    // decides the indexes used for the stretch factors: 0 is the text, 1 the list.
    m_view = new QTextEdit(split);
    m_view->setObjectName(QStringLiteral("MarkedText"));
    m_view->setAccessibleName(QStringLiteral("照合した新しい版"));
    m_view->setReadOnly(true);
    m_list = new QTreeWidget(split);
    m_list->setObjectName(QStringLiteral("ChangeList"));
    m_list->setAccessibleName(QStringLiteral("変更の一覧"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({QStringLiteral("行"), QStringLiteral("旧"), QStringLiteral("新")});
    m_list->header()->setAccessibleName(QStringLiteral("列見出し"));
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // The row number doubles as the index of the change. A null item, meaning no current row,
        // leaves the view alone.
        if (item) showChange(m_list->indexOfTopLevelItem(item));
    });
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    column->addWidget(split, 1);
    setCentralWidget(central);

    QMenu *menu = menuBar()->addMenu(QStringLiteral("照合(&C)"));
    menu->setObjectName(QStringLiteral("CompareMenu"));
    auto item = [&](const QString &name, const QString &caption, const QKeySequence &key, auto slot) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    item(QStringLiteral("NextChange"), QStringLiteral("次の変更(&N)"), QKeySequence(Qt::Key_F8), [this] { nextChange(); });
    item(QStringLiteral("PreviousChange"), QStringLiteral("前の変更(&P)"), QKeySequence(Qt::SHIFT | Qt::Key_F8),
         [this] { previousChange(); });
    menu->addSeparator();
    item(QStringLiteral("ComparePrint"), QStringLiteral("印刷プレビュー(&V)..."), QKeySequence::Print,
         [this] { printPreview(); });
    item(QStringLiteral("TakeNewer"), QStringLiteral("新しい版を編集する(&E)"), QKeySequence(),
         [this] { Q_EMIT takeNewerRequested(); });
    menu->addSeparator();
    item(QStringLiteral("CompareClose"), QStringLiteral("閉じる(&X)"), QKeySequence::Close, [this] { close(); });
    statusBar()->setObjectName(QStringLiteral("CompareStatus"));
    resize(900, 600);
}

ComparisonWindow::~ComparisonWindow() = default;

void ComparisonWindow::compare(const QTextDocument &older, const QString &olderName, const QTextDocument &newer,
                               const QString &newerName, bool textOnly)
{
    // Copies are kept because each toggled option compares again, and later edits to the caller's
    // documents must not show up in that.
    m_older.reset(older.clone());
    m_newer.reset(newer.clone());
    m_olderName = olderName;
    m_newerName = newerName;
    m_textOnly = textOnly;
    // Both names are filled in by one arg() call, so a "%2" inside the older name is not taken for
    // a placeholder.
    m_names->setText(QStringLiteral("旧: %1　　新: %2").arg(olderName, newerName));
    m_names->setAccessibleName(m_names->text());
    recompare();
}

CompareOptions ComparisonWindow::options() const
{
    CompareOptions o;
    o.ignoreBlanks = m_ignoreBlanks->isChecked();
    o.ignoreWidth = m_ignoreWidth->isChecked();
    o.ignoreLineBreaks = m_ignoreLineBreaks->isChecked();
    return o;
}

QTextDocument *ComparisonWindow::marked() const
{
    return m_marked.get();
}

void ComparisonWindow::recompare()
{
    // An option can be toggled before compare() has supplied any documents.
    if (!m_older || !m_newer) return;
    m_comparison = compareDocuments(*m_older, *m_newer, options());
    // Formatting changes are dropped before rebuild(), so documents that differ only in looks then
    // count as equal and positions are worked out from the remaining changes alone.
    if (m_textOnly)
        m_comparison.changes.removeIf([](const TextChange &c) { return c.kind == TextChange::Formatting; });
    rebuild();
}

void ComparisonWindow::rebuild()
{
    m_marked = markedDocument(*m_newer, m_comparison, &m_markedStarts);
    m_view->setDocument(m_marked.get());
    m_list->clear();
    QList<QTreeWidgetItem *> rows;
    for (const TextChange &c : m_comparison.changes) {
        auto *row = new QTreeWidgetItem;
        row->setText(0, QString::number(c.line));
        row->setText(1, c.kind == TextChange::Formatting ? c.formatting : shown(c.oldText));
        row->setText(2, c.kind == TextChange::Formatting ? shown(c.newText) : shown(c.newText));
        rows << row;
    }
    m_list->addTopLevelItems(rows);
    const QString status = m_comparison.equal() ? QStringLiteral("違いはありません")
                                                : QStringLiteral("%1 か所").arg(m_comparison.changes.size());
    const QString said = m_textOnly ? status + QStringLiteral("（書式は比べていません）") : status;
    statusBar()->showMessage(said);
    statusBar()->setAccessibleDescription(said);
    // Making the first row current fires the list's signal and so calls showChange(), which needs
    // the marked document and its starts to be in place by now.
    if (!rows.isEmpty()) m_list->setCurrentItem(rows.first());
}

QString ComparisonWindow::statusText() const
{
    return statusBar()->currentMessage();
}

int ComparisonWindow::currentChange() const
{
    // The -1 for no current row suits the callers: nextChange() gets -1 + 1 = 0, and
    // previousChange() raises -2 to 0, so both land on the first change.
    return m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
}

void ComparisonWindow::showChange(int index)
{
    if (index < 0 || index >= m_markedStarts.size()) return;
    const TextChange &c = m_comparison.changes[index];
    int length = c.newLength;
    // The struck-out text stands directly before the new text, so one selection covers both: 3
    // characters replaced by 2 select 5. A deletion has a newLength of 0 and selects the old text
    // alone.
    if (c.kind == TextChange::Deletion || c.kind == TextChange::Replacement) length += int(c.oldText.size());
    QTextCursor cursor(m_marked.get());
    cursor.setPosition(m_markedStarts[index]);
    // characterCount() includes the final paragraph separator, so the last position a cursor can
    // take is one less.
    cursor.setPosition(std::min(m_markedStarts[index] + length, m_marked->characterCount() - 1), QTextCursor::KeepAnchor);
    m_view->setTextCursor(cursor);
    m_view->ensureCursorVisible();
}

void ComparisonWindow::nextChange()
{
    const int n = m_list->topLevelItemCount();
    if (n == 0) return;
    // Stops at the last change instead of wrapping round. Only the row is set here; the view
    // follows through the list's signal.
    const int next = std::min(currentChange() + 1, n - 1);
    m_list->setCurrentItem(m_list->topLevelItem(next));
}

void ComparisonWindow::previousChange()
{
    const int n = m_list->topLevelItemCount();
    if (n == 0) return;
    const int previous = std::max(currentChange() - 1, 0);
    m_list->setCurrentItem(m_list->topLevelItem(previous));
}

void ComparisonWindow::printPreview()
{
    if (!m_marked) return;
    // The dialog keeps a pointer to the printer, so the printer is declared first and outlives it.
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("ComparePreview"));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) { m_marked->print(target); });
    dialog.exec();
}

bool ComparisonWindow::writePdf(const QString &path) const
{
    if (!m_marked) return false;
    QFile file(path);
    // Truncate empties an existing file at once, so its earlier content is lost even if writing
    // fails later. With no marked document the method returns before this and leaves the file
    // untouched.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QPdfWriter writer(&file);
    writer.setCreator(QStringLiteral("tovi"));
    writer.setTitle(QStringLiteral("赤字照合"));
    std::unique_ptr<QTextDocument> copy(m_marked->clone());
    copy->print(&writer);
    return file.error() == QFileDevice::NoError;
}

} // namespace tovi
