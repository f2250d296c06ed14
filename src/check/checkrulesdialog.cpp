#include "checkrulesdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tovi {

CheckRulesDialog::CheckRulesDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CheckRulesDialog"));
    setWindowTitle(QStringLiteral("入稿チェックのルール"));
    setAccessibleName(windowTitle());
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("調べること"), this);
    group->setAccessibleName(group->title());
    auto *list = new QVBoxLayout(group);
    for (const CheckRule &rule : checkRules()) {
        auto *box = new QCheckBox(QString::fromUtf16(rule.name), group);
        box->setObjectName(QString::fromLatin1(rule.id));
        box->setAccessibleName(box->text());
        list->addWidget(box);
    }
    layout->addWidget(group);

    auto *jis = new QGroupBox(QStringLiteral("文字の範囲"), this);
    jis->setAccessibleName(jis->title());
    auto *jisRow = new QHBoxLayout(jis);
    m_jis0208 = new QRadioButton(QStringLiteral("JIS X 0208"), jis);
    m_jis0208->setObjectName(QStringLiteral("Jis0208"));
    m_jis0213 = new QRadioButton(QStringLiteral("JIS X 0213"), jis);
    m_jis0213->setObjectName(QStringLiteral("Jis0213"));
    for (QRadioButton *b : {m_jis0208, m_jis0213}) {
        b->setAccessibleName(b->text());
        jisRow->addWidget(b);
    }
    layout->addWidget(jis);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CheckRulesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    setRules(CheckRules::saved());
}

void CheckRulesDialog::setRules(const CheckRules &rules)
{
    for (const CheckRule &rule : checkRules())
        findChild<QCheckBox *>(QString::fromLatin1(rule.id))->setChecked(rules.isOn(QString::fromLatin1(rule.id)));
    (rules.jis() == JisStandard::X0213 ? m_jis0213 : m_jis0208)->setChecked(true);
}

CheckRules CheckRulesDialog::rules() const
{
    CheckRules rules;
    for (const CheckRule &rule : checkRules()) {
        const QString id = QString::fromLatin1(rule.id);
        rules.setOn(id, findChild<QCheckBox *>(id)->isChecked());
    }
    rules.setJis(m_jis0213->isChecked() ? JisStandard::X0213 : JisStandard::X0208);
    return rules;
}

void CheckRulesDialog::accept()
{
    rules().save();
    QDialog::accept();
}

} // namespace tovi
