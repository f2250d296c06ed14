/*
 * Builds the ruby form and holds back OK until the caller's check finds no problem. The widgets
 * are the only store: the caller fills them through the setters before opening the dialog and
 * reads them through the getters, both from within check and after acceptance.
 */
#include "rubydialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tovi {

RubyDialog::RubyDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RubyDialog"));
    setWindowTitle(QStringLiteral("ルビ"));
    setAccessibleName(QStringLiteral("ルビ"));

    m_base = new QLineEdit(this);
    m_base->setObjectName(QStringLiteral("RubyBase"));
    m_base->setReadOnly(true);
    m_base->setAccessibleName(QStringLiteral("親文字"));
    m_reading = new QLineEdit(this);
    m_reading->setObjectName(QStringLiteral("RubyReading"));
    m_reading->setAccessibleName(QStringLiteral("ルビ"));
    m_reading->setAccessibleDescription(QStringLiteral("モノルビは親文字1字ごとの読みを空白で区切ります"));
    m_group = new QRadioButton(QStringLiteral("グループルビ(&G)"), this);
    m_group->setObjectName(QStringLiteral("RubyGroup"));
    m_group->setAccessibleName(QStringLiteral("グループルビ"));
    // Radio buttons with one parent exclude each other, so one of the two is checked from the
    // start and mono needs to ask only one of them.
    m_group->setChecked(true);
    m_mono = new QRadioButton(QStringLiteral("モノルビ(&M)"), this);
    m_mono->setObjectName(QStringLiteral("RubyMono"));
    m_mono->setAccessibleName(QStringLiteral("モノルビ"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("親文字:"), m_base);
    form->addRow(QStringLiteral("ルビ(&R):"), m_reading);
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(m_group);
    kinds->addWidget(m_mono);
    kinds->addStretch(1);
    form->addRow(QStringLiteral("種類:"), kinds);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("RubyButtons"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("RubyOk"));
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("RubyCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("キャンセル"));
    // Leads to the override below, not straight to QDialog, so OK passes through check.
    connect(buttons, &QDialogButtonBox::accepted, this, &RubyDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RubyDialog::reject);

    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(buttons);
    // The read-only base field was created first and would otherwise come first for the keyboard.
    m_reading->setFocus();
}

void RubyDialog::setBase(const QString &base)
{
    m_base->setText(base);
}

QString RubyDialog::reading() const
{
    return m_reading->text().trimmed();
}

void RubyDialog::setReading(const QString &reading)
{
    m_reading->setText(reading);
}

bool RubyDialog::mono() const
{
    return m_mono->isChecked();
}

// Checks the wanted button instead of unchecking the other, which Qt clears by itself.
void RubyDialog::setMono(bool mono)
{
    (mono ? m_mono : m_group)->setChecked(true);
}

QStringList RubyDialog::monoReadings() const
{
    // The full-width space U+3000 is named because \s without the Unicode option doesn't match it.
    // Being static, the pattern is built once.
    static const QRegularExpression spaces(QStringLiteral("[\\s\\x{3000}]+"));
    // Skipping empty parts makes an empty reading give an empty list, not a list with one empty
    // text.
    return reading().split(spaces, Qt::SkipEmptyParts);
}

void RubyDialog::accept()
{
    // With no check set, OK accepts at once.
    const QString problem = check ? check() : QString();
    if (!problem.isEmpty()) {
        if (tell) tell(problem);
        m_reading->setFocus();
        // Returning before QDialog::accept keeps exec running, with the typed text intact and the
        // focus back on the reading.
        return;
    }
    QDialog::accept();
}

} // namespace tovi
