#pragma once

// What a screen reader would find unnamed: the push buttons, check and radio boxes, text
// fields, lists, spin and combo boxes under a widget, walked through the accessibility tree
// (the same interfaces the platform's bridge hands on), each with an empty name.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>
#include <QWidget>

namespace tovi::testing {

inline bool isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::List:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Slider:
        return true;
    default:
        return false;
    }
}

inline void collectUnnamed(QAccessibleInterface *node, QStringList &unnamed, int depth = 0)
{
    if (!node || !node->isValid() || depth > 40) return;
    if (node->state().invisible) return;
    if (isControlRole(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty()) {
        QObject *o = node->object();
        // A list inside a combo box is its popup, named with the box.
        const bool comboPopup = node->role() == QAccessible::List && node->parent() &&
                                node->parent()->role() == QAccessible::ComboBox;
        if (!comboPopup)
            unnamed << QStringLiteral("%1 %2 (%3)")
                           .arg(int(node->role()))
                           .arg(o ? o->objectName() : QString())
                           .arg(o ? QString::fromLatin1(o->metaObject()->className()) : QString());
    }
    // Items of lists and menus are texts, not controls; their containers are checked.
    if (node->role() == QAccessible::List || node->role() == QAccessible::Table || node->role() == QAccessible::Tree)
        return;
    for (int i = 0; i < node->childCount(); ++i) collectUnnamed(node->child(i), unnamed, depth + 1);
}

inline QStringList unnamedControls(QWidget *root)
{
    QStringList unnamed;
    collectUnnamed(QAccessible::queryAccessibleInterface(root), unnamed);
    return unnamed;
}

} // namespace tovi::testing
