/*
 * Makes a SheetView readable, navigable and editable for assistive technology through Qt's
 * accessibility framework. attach() registers the factory, through which Qt builds a
 * SheetViewAccessible for a view, and hangs a notifier on the view. Requests then come in through
 * the accessible, which reads the manuscript's document and selection and takes lines and cells
 * from the view's layout. News goes out through the notifier, which keeps the last length, caret
 * and selection it saw and turns differences into events. Offsets on both paths are document
 * positions from 0 to the length without the final paragraph's end, so they can be passed between
 * the two unchanged.
 */
#include "sheetviewaccessible.h"

#include "richtext/manuscript.h"
#include "sheetview.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace tovi {
namespace {

QTextDocument *documentOf(const SheetView *view)
{
    return view->manuscript()->document();
}

// The offsets a reader counts: every document position but the one after the last paragraph.
int lengthOf(const QTextDocument *doc)
{
    // An empty QTextDocument still counts one character, its last paragraph's end, and so has
    // length 0 here.
    return std::max(0, doc->characterCount() - 1);
}

// [start, end) of the document as a reader reads it: paragraph and line breaks as "\n", one
// character for one position, so that offsets stay document positions. Only the range is read,
// never the whole text for a part of it.
QString rangeText(QTextDocument *doc, int start, int end)
{
    start = std::max(start, 0);
    end = std::min(end, lengthOf(doc));
    // Clamping can leave nothing, or turn the ends around when start lies past the text; both read
    // as an empty string.
    if (start >= end) return {};
    QTextCursor c(doc);
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    QString text = c.selectedText();
    // selectedText() marks a paragraph's end with U+2029 and a line break with U+2028. Each is
    // swapped for a single character, so the offsets behind it do not shift.
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// Tells readers of one view's caret, selection and edits. The view's child.
class SheetViewNotifier : public QObject {
public:
    // The length, caret and selection are recorded before the signals are connected, so the first
    // signal already has a state to be compared with. The view must have its manuscript and
    // document by then.
    explicit SheetViewNotifier(SheetView *view) : QObject(view), m_view(view)
    {
        QTextDocument *doc = documentOf(view);
        m_length = lengthOf(doc);
        remember();
        connect(view, &SheetView::caretMoved, this, &SheetViewNotifier::followCaret);
        connect(doc, &QTextDocument::contentsChange, this, &SheetViewNotifier::contentsChange);
    }

private:
    void remember()
    {
        const QTextCursor c = m_view->manuscript()->selection();
        m_position = c.isNull() ? 0 : c.position();
        m_selectionStart = c.isNull() ? 0 : c.selectionStart();
        m_selectionEnd = c.isNull() ? 0 : c.selectionEnd();
    }

    // Compares the selection with the one remembered and sends an event only for what differs, so
    // calling it again without a move sends nothing.
    void followCaret()
    {
        const QTextCursor c = m_view->manuscript()->selection();
        if (c.isNull()) return;
        const int position = m_position, start = m_selectionStart, end = m_selectionEnd;
        // Remembered even when no reader is active, so that one that starts later is not told of
        // old moves.
        remember();
        if (!QAccessible::isActive()) return;
        // A bare caret also has a selection start and end, which move with it. The second
        // condition keeps that from counting: caret 3 to 4 sends a cursor event alone, while
        // dropping the selection 3 to 5 with the caret staying at 5 sends a selection event alone.
        const bool selectionMoved = (start != m_selectionStart || end != m_selectionEnd) &&
                                    (start != end || m_selectionStart != m_selectionEnd);
        if (selectionMoved) {
            QAccessibleTextSelectionEvent e(m_view, m_selectionStart, m_selectionEnd);
            e.setCursorPosition(m_position);
            QAccessible::updateAccessibility(&e);
        }
        if (position != m_position) {
            QAccessibleTextCursorEvent e(m_view, m_position);
            QAccessible::updateAccessibility(&e);
        }
    }

    void contentsChange(int from, int removed, int)
    {
        // The document counts the paragraph after the last in a change that reaches the end
        // (a refill reports all of it); readers count the text without it, so the change is
        // measured against the length they were told.
        QTextDocument *doc = documentOf(m_view);
        const int length = lengthOf(doc);
        // The inserted length is derived from the two text lengths, not taken from the signal's
        // third argument. Refilling a text of 5 with one of 3 may report 6 removed from 0: gone is
        // cut to 5, and come is 3 - (5 - 5) = 3. Typing one character into a text of 5 gives gone
        // 0 and come 6 - 5 = 1.
        from = std::clamp(from, 0, m_length);
        const int gone = std::clamp(removed, 0, m_length - from);
        const int come = std::clamp(length - (m_length - gone), 0, length - from);
        // Stored before the early return: the next change is measured against this length, whether
        // or not anyone was listening to this one.
        m_length = length;
        if (!QAccessible::isActive() || (gone == 0 && come == 0)) return;
        // The text that went is no longer there to read; as Qt's own text views do, it is told
        // by its length.
        const QString old(gone, u' ');
        const QString text = rangeText(doc, from, from + come);
        if (gone == 0) {
            QAccessibleTextInsertEvent e(m_view, from, text);
            QAccessible::updateAccessibility(&e);
        } else if (come == 0) {
            QAccessibleTextRemoveEvent e(m_view, from, old);
            QAccessible::updateAccessibility(&e);
        } else {
            QAccessibleTextUpdateEvent e(m_view, from, old, text);
            QAccessible::updateAccessibility(&e);
        }
        // Follows the text event, so that a caret offset sent from here refers to text already
        // announced. If caretMoved comes later for the same move, it finds nothing new to send.
        followCaret();
    }

    SheetView *m_view;
    int m_length = 0;
    int m_position = 0;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
};

// Qt asks the factory by class name, going up from the object's own class to its bases, so a class
// derived from SheetView is also met here under the base's name. A null answer leaves the object
// to other factories.
QAccessibleInterface *sheetViewFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String(SheetView::staticMetaObject.className())) return nullptr;
    if (auto *view = qobject_cast<SheetView *>(object)) return new SheetViewAccessible(view);
    return nullptr;
}

} // namespace

SheetViewAccessible::SheetViewAccessible(SheetView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

// Call once for a view, when its manuscript is in place: each call adds a notifier, and two would
// tell every event twice.
void SheetViewAccessible::attach(SheetView *view)
{
    // The static's initialiser runs once in the process, so the factory is installed a single time
    // however many views are attached.
    static const bool installed = [] {
        QAccessible::installFactory(&sheetViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // An interface Qt made for the view before the factory was there is a plain widget's.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(view);
    // Qt caches one interface per object. Dropping the plain one makes the next query go to the
    // factory; one that is already a SheetViewAccessible stays.
    if (made && !dynamic_cast<SheetViewAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    new SheetViewNotifier(view);
}

SheetView *SheetViewAccessible::view() const
{
    // The cast holds because the constructor accepts nothing but a SheetView.
    return static_cast<SheetView *>(widget());
}

bool SheetViewAccessible::readOnly() const
{
    // Asked of the page view each time, since the sheet view keeps no read-only state of its own.
    return view()->pageView()->isReadOnly();
}

QAccessible::State SheetViewAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.multiLine = true;
    s.selectableText = true;
    s.focusable = true;
    s.editable = !readOnly();
    s.readOnly = readOnly();
    return s;
}

QString SheetViewAccessible::text(QAccessible::Text t) const
{
    // The value is the whole text; name, description and the other kinds come from the widget.
    if (t == QAccessible::Value) return text(0, characterCount());
    return QAccessibleWidget::text(t);
}

QAccessibleInterface *SheetViewAccessible::childAt(int x, int y) const
{
    // The sheets are this text's own, not a child's.
    const QWidget *viewport = view()->viewport();
    // x and y are screen coordinates. A null answer over the viewport leaves the hit with this
    // interface; points outside it, such as on the scroll bars, are looked up among the widget's
    // children.
    if (QRect(viewport->mapToGlobal(QPoint(0, 0)), viewport->size()).contains(x, y)) return nullptr;
    return QAccessibleWidget::childAt(x, y);
}

void *SheetViewAccessible::interface_cast(QAccessible::InterfaceType t)
{
    // The pointer goes out as void* and is cast back to the interface asked for. The cast to that
    // exact base matters, because with several bases their addresses within the object can differ.
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface *>(this);
    if (t == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

// ---- selection and caret ------------------------------------------------------------------

void SheetViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const QTextCursor c = view()->manuscript()->selection();
    // Any index but 0, a null cursor or a bare caret leaves both offsets at 0.
    if (selectionIndex != 0 || c.isNull() || !c.hasSelection()) return;
    *startOffset = c.selectionStart();
    *endOffset = c.selectionEnd();
}

int SheetViewAccessible::selectionCount() const
{
    const QTextCursor c = view()->manuscript()->selection();
    return !c.isNull() && c.hasSelection() ? 1 : 0;
}

void SheetViewAccessible::addSelection(int startOffset, int endOffset)
{
    // The model has one selection: another one takes its place.
    setSelection(0, startOffset, endOffset);
}

void SheetViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0) return;
    const int position = cursorPosition();
    // Both ends are put at the caret, which drops the selection and leaves the text alone.
    view()->manuscript()->setSelection(position, position);
}

void SheetViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0) return;
    const int length = characterCount();
    // Each end is clamped by itself and passed on in the order given, not sorted: in a text of 10,
    // 8 and 25 become 8 and 10.
    view()->manuscript()->setSelection(std::clamp(startOffset, 0, length), std::clamp(endOffset, 0, length));
}

int SheetViewAccessible::cursorPosition() const
{
    return view()->caretPosition();
}

void SheetViewAccessible::setCursorPosition(int position)
{
    position = std::clamp(position, 0, characterCount());
    view()->manuscript()->setSelection(position, position);
}

// ---- text ---------------------------------------------------------------------------------

QString SheetViewAccessible::text(int startOffset, int endOffset) const
{
    // A negative end means the end of the text.
    if (endOffset < 0) endOffset = characterCount();
    return rangeText(documentOf(view()), startOffset, endOffset);
}

int SheetViewAccessible::characterCount() const
{
    return lengthOf(documentOf(view()));
}

// The half-open range of the sheet line that holds an offset, found by asking the layout for the
// positions at its first cell and at the column past its last. The end is clamped to no less than
// the start and no more than the text's length.
std::pair<int, int> SheetViewAccessible::lineAt(int offset) const
{
    const SheetViewLayout &layout = view()->sheetLayout();
    const int length = characterCount();
    const SheetPlace place = layout.placeOf(std::clamp(offset, 0, length));
    const int start = std::clamp(layout.positionAt({place.sheet, place.line, 0, false}), 0, length);
    int end = std::clamp(layout.positionAt({place.sheet, place.line, layout.size().columns, false}), start, length);
    // A break belongs to the line it ends. If the layout ends a line at 3 and a "\n" stands there,
    // the range is [0, 4), and offset 4 begins the next line. Looking up the neighbouring lines
    // relies on this.
    if (end < length && rangeText(documentOf(view()), end, end + 1) == QLatin1String("\n")) ++end;
    return {start, end};
}

QString SheetViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                              int *startOffset, int *endOffset) const
{
    // Only lines depend on the sheet's layout; characters, words and the other boundaries are left
    // to Qt's own implementation, which works on this class's text.
    if (boundaryType != QAccessible::LineBoundary)
        return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset, endOffset);
    *startOffset = *endOffset = -1;
    // An offset of -2 stands for the caret; other negative ones are refused with both outputs at
    // -1.
    if (offset == -2) offset = cursorPosition();
    if (offset < 0 || offset > characterCount()) return {};
    const int lineStart = lineAt(offset).first;
    if (lineStart == 0) return {};
    // The offset just before this line's start is the last one of the line before, often its
    // break, so lineAt() yields that whole line.
    std::tie(*startOffset, *endOffset) = lineAt(lineStart - 1);
    return text(*startOffset, *endOffset);
}

QString SheetViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int *startOffset, int *endOffset) const
{
    if (boundaryType != QAccessible::LineBoundary)
        return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset, endOffset);
    *startOffset = *endOffset = -1;
    if (offset == -2) offset = cursorPosition();
    const int length = characterCount();
    if (offset < 0 || offset > length) return {};
    const int lineEnd = lineAt(offset).second;
    if (lineEnd >= length) return {};
    // The end is exclusive and already past any break, so it is itself an offset in the next line.
    std::tie(*startOffset, *endOffset) = lineAt(lineEnd);
    return text(*startOffset, *endOffset);
}

QString SheetViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                          int *endOffset) const
{
    if (boundaryType != QAccessible::LineBoundary)
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    *startOffset = *endOffset = -1;
    if (offset == -2) offset = cursorPosition();
    // The offset equal to the length is accepted, because the caret can stand there.
    if (offset < 0 || offset > characterCount()) return {};
    std::tie(*startOffset, *endOffset) = lineAt(offset);
    return text(*startOffset, *endOffset);
}

QString SheetViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // No attributes are told; the whole text is one run of none.
    if (offset < 0 || offset > characterCount()) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

// ---- geometry -----------------------------------------------------------------------------

QRect SheetViewAccessible::characterRect(int offset) const
{
    const QRectF r = view()->characterRect(offset);
    // A position without a cell, such as a paragraph's end, gives an empty rectangle; returning
    // early keeps it from being moved to a screen position.
    if (r.isEmpty()) return {};
    // Rounded edge by edge, so that neighbouring cells stay apart.
    return r.translated(view()->viewport()->mapToGlobal(QPointF(0, 0))).toRect();
}

int SheetViewAccessible::offsetAtPoint(const QPoint &point) const
{
    const QWidget *viewport = view()->viewport();
    const QPointF p = viewport->mapFromGlobal(QPointF(point));
    if (!QRectF(viewport->rect()).contains(p)) return -1;
    // The caret position nearest the point is a cell boundary: the character is the one before
    // or after it, or a cell further where characters share one (a half-width pair, a
    // surrogate pair, a hanging mark). The smallest cell that holds the point wins, so a
    // hanging mark is found in its half.
    const int near = view()->positionAt(p);
    const int length = characterCount();
    int best = -1;
    double bestArea = 0;
    // With the nearest boundary at 10 in a text of 12, offsets 7 to 11 are tried. In an empty text
    // the upper bound is -1, so the loop does not run and the answer is -1.
    for (int i = std::max(0, near - 3); i <= std::min(length - 1, near + 1); ++i) {
        const QRectF r = view()->characterRect(i);
        if (r.isEmpty() || !r.contains(p)) continue;
        const double area = r.width() * r.height();
        // Strictly smaller, so among cells of equal area the earliest offset is kept.
        if (best < 0 || area < bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

void SheetViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    SheetView *v = view();
    QRectF r = v->characterRect(startIndex);
    // A start without a cell, such as a break, falls back to the character before it.
    if (r.isEmpty() && startIndex > 0) r = v->characterRect(startIndex - 1);
    if (r.isEmpty()) return;
    // The end too, where both fit in the view.
    const QSize size = v->viewport()->size();
    // endIndex is exclusive, so the last character stands one before it.
    const QRectF last = v->characterRect(endIndex - 1);
    if (!last.isEmpty() && endIndex - 1 > startIndex) {
        const QRectF both = r | last;
        if (both.width() <= size.width() && both.height() <= size.height()) r = both;
    }
    QScrollBar *vertical = v->verticalScrollBar();
    QScrollBar *horizontal = v->horizontalScrollBar();
    // The rectangle is in viewport coordinates, so its overhang is the distance to scroll.
    // Rounding goes outwards to bring in the whole cell: a top at -12.5 moves by -13, a bottom at
    // 410.2 in a height of 400 by 11. A rectangle larger than the view is aligned at its top, and
    // likewise at its left.
    if (r.top() < 0 || r.height() > size.height()) vertical->setValue(vertical->value() + int(std::floor(r.top())));
    else if (r.bottom() > size.height()) vertical->setValue(vertical->value() + int(std::ceil(r.bottom() - size.height())));
    if (r.left() < 0 || r.width() > size.width()) horizontal->setValue(horizontal->value() + int(std::floor(r.left())));
    else if (r.right() > size.width()) horizontal->setValue(horizontal->value() + int(std::ceil(r.right() - size.width())));
}

// ---- editing ------------------------------------------------------------------------------

void SheetViewAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void SheetViewAccessible::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

// Deleting and inserting both come through here, as a replacement by nothing and a replacement of
// an empty range, so the read-only check and the clamping hold for all three.
void SheetViewAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    if (readOnly()) return;
    const int length = characterCount();
    startOffset = std::clamp(startOffset, 0, length);
    // The end is held at or after the start, so a reversed range deletes nothing: 5 and 2 become
    // an insertion at 5.
    endOffset = std::clamp(endOffset, startOffset, length);
    // Checked before the undo group is made, so a request that changes nothing opens none.
    if (startOffset == endOffset && text.isEmpty()) return;
    Manuscript *model = view()->manuscript();
    UndoGroup step(*model);
    // The edit uses a cursor of its own on the shared document, not the user's selection. The
    // document's contentsChange signal then brings it to the notifier like any other edit.
    QTextCursor c(model->document());
    c.setPosition(startOffset);
    c.setPosition(endOffset, QTextCursor::KeepAnchor);
    // insertText() first removes what the cursor has selected, so this one call does the whole
    // replacement.
    if (text.isEmpty()) c.removeSelectedText();
    else c.insertText(text);
}

} // namespace tovi
