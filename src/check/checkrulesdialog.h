#pragma once

#include "checkrules.h"

#include <QDialog>

class QRadioButton;

namespace tovi {

// The rules of the 入稿 check as tick boxes, one per rule, and the JIS standard the characters
// are held against. OK saves them to the settings.
// Owns: its boxes. Borrows nothing.
class CheckRulesDialog : public QDialog {
    Q_OBJECT
public:
    explicit CheckRulesDialog(QWidget *parent = nullptr);

    void setRules(const CheckRules &rules);
    CheckRules rules() const;

    void accept() override; // saves, then closes

private:
    QRadioButton *m_jis0208 = nullptr;
    QRadioButton *m_jis0213 = nullptr;
};

} // namespace tovi
