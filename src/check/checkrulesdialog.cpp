/*
 * Shows a CheckRules as widgets and reads it back from them. The tick boxes are made from the rule
 * table and found again by object name, so a new table row needs no code here. setRules() fills
 * the widgets and rules() collects them; the constructor loads the saved settings through the
 * first, and accept() stores the result of the second. The file of preferred forms is separate:
 * its editor writes it at once on its own OK, whatever button closes this dialog later.
 */
#include "checkrulesdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QFile>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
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
        // The rule's id is the name setRules() and rules() look the box up by, and both use the
        // result without a null test. The name must stay equal to the id, and each row needs its
        // box.
        box->setObjectName(QString::fromLatin1(rule.id));
        box->setAccessibleName(box->text());
        list->addWidget(box);
    }
    layout->addWidget(group);

    auto *jis = new QGroupBox(QStringLiteral("文字の範囲"), this);
    jis->setAccessibleName(jis->title());
    auto *jisRow = new QHBoxLayout(jis);
    // Both buttons share the group box as parent, which makes them exclusive: checking one clears
    // the other, so setRules() checks just one.
    m_jis0208 = new QRadioButton(QStringLiteral("JIS X 0208"), jis);
    m_jis0208->setObjectName(QStringLiteral("Jis0208"));
    m_jis0213 = new QRadioButton(QStringLiteral("JIS X 0213"), jis);
    m_jis0213->setObjectName(QStringLiteral("Jis0213"));
    for (QRadioButton *b : {m_jis0208, m_jis0213}) {
        b->setAccessibleName(b->text());
        jisRow->addWidget(b);
    }
    layout->addWidget(jis);

    auto *proof = new QGroupBox(QStringLiteral("校正"), this);
    proof->setAccessibleName(proof->title());
    auto *form = new QFormLayout(proof);
    m_sentenceLength = new QSpinBox(proof);
    m_sentenceLength->setObjectName(QStringLiteral("SentenceLength"));
    // The same limits as the clamp in CheckRules::setSentenceLength(). If they differed, a value
    // could change on its way through the dialog.
    m_sentenceLength->setRange(10, 10000);
    m_sentenceLength->setSuffix(QStringLiteral(" 字"));
    m_commas = new QSpinBox(proof);
    m_commas->setObjectName(QStringLiteral("Commas"));
    // Matches the clamp in CheckRules::setCommas(), for the same reason.
    m_commas->setRange(1, 1000);
    m_commas->setSuffix(QStringLiteral(" 個"));
    m_preferredForms = new QLineEdit(proof);
    m_preferredForms->setObjectName(QStringLiteral("PreferredForms"));
    auto *browse = new QPushButton(QStringLiteral("参照(&B)..."), proof);
    browse->setObjectName(QStringLiteral("PreferredFormsBrowse"));
    browse->setAccessibleName(QStringLiteral("表記の一覧を選ぶ"));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("表記の一覧"), m_preferredForms->text(),
                                                          QStringLiteral("テキスト (*.txt);;すべてのファイル (*)"));
        // A cancelled file dialog returns an empty path; the field then keeps what it had.
        if (!path.isEmpty()) m_preferredForms->setText(path);
    });
    // The list itself, edited here: one pair a line, saved whole or not at all.
    auto *edit = new QPushButton(QStringLiteral("編集(&E)..."), proof);
    edit->setObjectName(QStringLiteral("PreferredFormsEdit"));
    edit->setAccessibleName(QStringLiteral("表記の一覧を編集する"));
    connect(edit, &QPushButton::clicked, this, [this] { editPreferredForms(); });
    // Made without a parent: the form takes it over when the row is added below.
    auto *formsRow = new QHBoxLayout;
    formsRow->addWidget(m_preferredForms, 1);
    formsRow->addWidget(browse);
    formsRow->addWidget(edit);
    // The "&" letter in a caption is the keyboard shortcut for the field beside it, so the letters
    // here and on the two buttons must differ from each other.
    const std::pair<QWidget *, QString> rows[] = {
        {m_sentenceLength, QStringLiteral("一文の長さの上限(&L)")},
        {m_commas, QStringLiteral("一文の読点の上限(&C)")},
        {m_preferredForms, QStringLiteral("表記の一覧(&F)（1 行に「下さい→ください」）")},
    };
    for (const auto &[field, caption] : rows) {
        auto *label = new QLabel(caption, proof);
        // The shortcut in the label's caption moves the focus to its buddy; without one it would
        // do nothing.
        label->setBuddy(field);
        // Cuts the shortcut out of the spoken name: "一文の長さの上限(&L)" is read as "一文の長さの上限".
        static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)"));
        field->setAccessibleName(QString(caption).remove(mnemonic));
        label->setAccessibleName(field->accessibleName());
        // A spin box's own edit field reads the same name.
        if (auto *edit = qobject_cast<QSpinBox *>(field) ? field->findChild<QLineEdit *>() : nullptr)
            edit->setAccessibleName(field->accessibleName());
        // This field already sits in a row with its two buttons, so that whole row goes into the
        // form; adding the field alone would separate it from them.
        if (field == m_preferredForms) form->addRow(label, formsRow);
        else form->addRow(label, field);
    }
    layout->addWidget(proof);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("キャンセル"));
    // OK goes to this class's accept(), which saves. Cancel goes straight to QDialog::reject(), so
    // the settings stay as they were.
    connect(buttons, &QDialogButtonBox::accepted, this, &CheckRulesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Comes last because setRules() writes to widgets created throughout the constructor.
    setRules(CheckRules::saved());
}

// Keeps a full copy as the base for rules(), then sets the widgets from it. Nothing is saved here.
void CheckRulesDialog::setRules(const CheckRules &rules)
{
    m_rules = rules;
    m_sentenceLength->setValue(rules.sentenceLength());
    m_commas->setValue(rules.commas());
    m_preferredForms->setText(rules.preferredForms());
    for (const CheckRule &rule : checkRules())
        findChild<QCheckBox *>(QString::fromLatin1(rule.id))->setChecked(rules.isOn(QString::fromLatin1(rule.id)));
    (rules.jis() == JisStandard::X0213 ? m_jis0213 : m_jis0208)->setChecked(true);
}

// Starts from the rules last given and lays the widgets' state over them, so a setting without a
// widget passes through unchanged. It can be called at any time and does not touch the settings.
CheckRules CheckRulesDialog::rules() const
{
    CheckRules rules = m_rules;
    rules.setSentenceLength(m_sentenceLength->value());
    rules.setCommas(m_commas->value());
    // Trimmed so that a field of blanks counts as empty, which means no list.
    rules.setPreferredForms(m_preferredForms->text().trimmed());
    for (const CheckRule &rule : checkRules()) {
        const QString id = QString::fromLatin1(rule.id);
        rules.setOn(id, findChild<QCheckBox *>(id)->isChecked());
    }
    rules.setJis(m_jis0213->isChecked() ? JisStandard::X0213 : JisStandard::X0208);
    return rules;
}

// Saves before the base class closes the dialog and emits accepted(), so whoever reads the
// settings on that signal finds the new values.
void CheckRulesDialog::accept()
{
    rules().save();
    QDialog::accept();
}

} // namespace tovi

namespace tovi {

// Takes the path from the field or asks for a new one, loads the text, runs a modal editor and
// writes the file if that is accepted. The path itself reaches the settings only when the outer
// dialog is accepted.
void CheckRulesDialog::editPreferredForms()
{
    QString path = m_preferredForms->text().trimmed();
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(this, QStringLiteral("表記の一覧"), QString(),
                                            QStringLiteral("テキスト (*.txt)"));
        if (path.isEmpty()) return;
        // Set before the editor opens, so the chosen path stays in the field even if the editor is
        // then cancelled.
        m_preferredForms->setText(path);
    }
    QString text;
    // A path where no file exists yet gives an empty editor.
    if (QFile in(path); in.open(QIODevice::ReadOnly)) text = QString::fromUtf8(in.read(kMaxFormsFileBytes));
    // Lives on the stack and owns the widgets below, so the edited text has to be fetched before
    // this function returns.
    QDialog editor(this);
    editor.setObjectName(QStringLiteral("PreferredFormsEditor"));
    editor.setWindowTitle(QStringLiteral("表記の一覧"));
    auto *column = new QVBoxLayout(&editor);
    auto *hint = new QLabel(QStringLiteral("1 行に 1 組、「下さい→ください」の形で書きます。"), &editor);
    auto *lines = new QPlainTextEdit(text, &editor);
    lines->setObjectName(QStringLiteral("PreferredFormsText"));
    lines->setAccessibleName(QStringLiteral("表記の一覧"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &editor);
    connect(buttons, &QDialogButtonBox::accepted, &editor, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &editor, &QDialog::reject);
    column->addWidget(hint);
    column->addWidget(lines, 1);
    column->addWidget(buttons);
    editor.resize(420, 360);
    if (editor.exec() != QDialog::Accepted) return;
    // QSaveFile writes to a temporary file and puts it in place of the old one on commit(), so a
    // failure leaves the earlier list untouched.
    QSaveFile out(path);
    const QByteArray bytes = lines->toPlainText().toUtf8();
    // The steps run in this order and stop at the first failure. A short write counts as one, so
    // commit() is reached only with the complete text.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        QMessageBox::warning(this, windowTitle(), QStringLiteral("ファイル %1 を作成できません").arg(path));
}

} // namespace tovi
