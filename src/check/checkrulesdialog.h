#pragma once

#include "checkrules.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace tovi {

// The rules of the 入稿 check and the proofreading as tick boxes, one per rule, the JIS
// standard the characters are held against, and the proofreading's limits and list of
// preferred forms. OK saves them to the settings.
// Owns: its boxes. Borrows nothing.
class CheckRulesDialog : public QDialog {
    Q_OBJECT
public:
    explicit CheckRulesDialog(QWidget *parent = nullptr);

    void setRules(const CheckRules &rules);
    CheckRules rules() const;

    void accept() override; // saves, then closes

private:
    // The preferred-forms file in an editor of its own; a new one when the field is empty.
    void editPreferredForms();
    static constexpr qint64 kMaxFormsFileBytes = 512 * 1024;
    QRadioButton *m_jis0208 = nullptr;
    QRadioButton *m_jis0213 = nullptr;
    QSpinBox *m_sentenceLength = nullptr;
    QSpinBox *m_commas = nullptr;
    QLineEdit *m_preferredForms = nullptr;
    CheckRules m_rules; // what the dialog does not show stays as it was given
};

} // namespace tovi
