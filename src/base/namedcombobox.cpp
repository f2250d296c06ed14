/*
 * Gives NamedComboBox an accessible interface that reports the current entry as the value and as
 * read-only text. The constructor installs a factory with QAccessible; when Qt is asked for the
 * interface of such a box, it calls that factory with a class name and the object and gets an
 * adapter back. The adapter holds no copy of the box's state: its queries read the widget when
 * they are made, so nothing has to be kept in step.
 */
#include "namedcombobox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

namespace tovi {
namespace {

// The entry is also the box's text interface, read only: readers on the desktop's
// accessibility bus take a value in words from there (its value interface carries numbers).
class NamedComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit NamedComboBoxAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    // The cast relies on the factory below, which creates this adapter only for a widget matched
    // by the NamedComboBox class name.
    QComboBox *box() const { return static_cast<QComboBox *>(object()); }

    // What the user has typed counts for an editable box, even if it matches no list item;
    // otherwise it is the current item's text, empty when no item is current.
    QString entry() const
    {
        const QComboBox *b = box();
        return b->isEditable() && b->lineEdit() ? b->lineEdit()->text() : b->currentText();
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast is needed before the conversion to void*: with two base classes the text
        // interface lies at another address than this object, and the caller casts the pointer
        // straight back.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) return entry();
        return QAccessibleWidget::text(t); // the name: the accessible name, else the label's text
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = isValid() && box()->view()->isVisible();
        s.collapsed = !s.expanded;
        s.editable = box()->isEditable();
        return s;
    }

    // The children Qt's own combo box has: the list, and the edit field of an editable box.
    int childCount() const override { return box()->isEditable() ? 2 : 1; }

    // Index 0 is the list and 1 the edit field. childCount() and indexOfChild() use the same
    // numbering and must change together with it.
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }

    // Compares the underlying widgets, not the interface pointers, and gives -1 for null and for
    // anything that is not a child.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child) return -1;
        if (child->object() == box()->view()) return 0;
        if (box()->isEditable() && child->object() == box()->lineEdit()) return 1;
        return -1;
    }

    // The point is in screen coordinates, so it is mapped into the edit field first. Elsewhere
    // null is returned, which leaves the point to the box itself.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (box()->isEditable() &&
            box()->lineEdit()->rect().contains(box()->lineEdit()->mapFromGlobal(QPoint(x, y))))
            return child(1);
        return nullptr;
    }

    // The edit field takes the keys of an editable box, whose focus proxy it is.
    QAccessibleInterface *focusChild() const override { return box()->isEditable() ? child(1) : nullptr; }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        // Both actions toggle the popup. They are handled completely here and return, so the base
        // class sees only the other names.
        if (action == showMenuAction() || action == pressAction()) {
            if (box()->view()->isVisible())
                box()->hidePopup();
            else
                box()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == showMenuAction() || action == pressAction())
            return {QKeySequence(Qt::ALT | Qt::Key_Down).toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

    // ---- the entry as text, for reading only ----------------------------------------------
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    // No selection is ever reported, the caret stays at 0 and the setters do nothing, so a reader
    // cannot change the box through this interface.
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Returns the characters from start up to but not including end, with both forced into range;
    // a negative end means the end of the entry. For "ゴシック", (1, 3) gives "シッ", (2, -1) gives
    // "ック", and (3, 1) has its end raised to 3 and gives an empty string.
    QString text(int start, int end) const override
    {
        const QString all = entry();
        start = qBound(0, start, int(all.size()));
        end = end < 0 ? int(all.size()) : qBound(start, end, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(entry().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }
};

// Null for any other class lets Qt go on to its other factories. Qt takes ownership of the adapter
// returned.
QAccessibleInterface *namedComboBoxFactory(const QString &className, QObject *object)
{
    if (object && object->isWidgetType() &&
        className == QLatin1String(NamedComboBox::staticMetaObject.className()))
        return new NamedComboBoxAccessible(static_cast<QComboBox *>(object));
    return nullptr;
}

} // namespace

NamedComboBox::NamedComboBox(QWidget *parent) : QComboBox(parent)
{
    // A function-local static is initialised once, so the first box built installs the factory and
    // later ones skip it.
    static const bool installed = [] {
        QAccessible::installFactory(namedComboBoxFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace tovi
