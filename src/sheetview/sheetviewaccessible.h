#pragma once

#include <QAccessibleWidget>

namespace tovi {

class SheetView;

// The sheet view as a screen reader has it: an editable, multi-line text whose offsets are the
// manuscript's document positions (one per UTF-16 unit, a paragraph break one "\n"), with the
// caret and the one selection of the model, the cells of the sheets as character rectangles,
// and lines that are the sheets' lines (columns in 縦書き), as the view shows them.
// Borrows the view; Qt owns the interface.
class SheetViewAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
public:
    explicit SheetViewAccessible(SheetView *view);

    // Makes a view known to screen readers: installs the interface's factory (once for the
    // program) and tells readers of the view's caret, selection and edits from then on. The
    // view calls it once, as it is made.
    static void attach(SheetView *view);

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    void *interface_cast(QAccessible::InterfaceType t) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    // Screen coordinates; an empty rectangle where the offset takes no cell (a paragraph's end).
    QRect characterRect(int offset) const override;
    // The character whose cell holds the point, or −1.
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // QAccessibleEditableTextInterface: each call one undo step of the manuscript.
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    SheetView *view() const;
    bool readOnly() const;
    // The sheet line (a column in 縦書き) that holds the offset: [start, end), with the
    // paragraph break that ends it.
    std::pair<int, int> lineAt(int offset) const;
};

} // namespace tovi
