#pragma once

#include <QComboBox>

namespace tovi {

// A combo box that a screen reader names by what it is for and reads its entry as the value.
// Qt's own accessibility on Linux gives a combo box its current entry as the name and leaves
// the purpose to a label's relation, so a box without a label beside it, like the format
// bar's, is heard as 「黒」 or 「ＭＳ ゴシック」 alone. Here the name is the box's accessible name
// (or its label's text), and the entry is the value: QAccessible::Value and the text a reader
// takes from the box. The box's list and edit field stay its children, as in Qt's own.
class NamedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit NamedComboBox(QWidget *parent = nullptr);
};

} // namespace tovi
