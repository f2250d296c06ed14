/*
 * Builds the search window in its find or replace form and turns its fields into values a caller
 * can read. The constructor lays out the widgets and links button clicks straight to the dialog's
 * signals, which carry no data, so a receiver calls findText(), replaceText() and options()
 * afterwards. No search runs here. Each word field passes its edits through limitWord(), so typed,
 * pasted and programmatically set text obey the same byte limit.
 */
#include "searchdialog.h"

#include "base/cp932.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovi {
namespace {

// "検索する文字列(&N):" is read out as "検索する文字列".
QString spokenName(const char16_t *caption)
{
    QString s = QString::fromUtf16(caption);
    // The colon has to go first: only then does the caption end in ")" and the mnemonic test below
    // can match. A caption with neither, such as "キャンセル", comes back unchanged.
    if (s.endsWith(u':')) s.chop(1);
    const qsizetype open = s.lastIndexOf(u"(&");
    if (open >= 0 && s.endsWith(u')')) s.truncate(open);
    return s;
}

QPushButton *addButton(QVBoxLayout *column, const QString &name, const char16_t *caption)
{
    auto *button = new QPushButton(QString::fromUtf16(caption));
    button->setObjectName(name);
    button->setAccessibleName(spokenName(caption));
    // Dialog buttons are auto-default otherwise, and one with the focus would take Enter away from
    // the button set as default.
    button->setAutoDefault(false);
    column->addWidget(button);
    return button;
}

QCheckBox *addBox(QGridLayout *grid, int row, const QString &name, const char16_t *caption)
{
    auto *box = new QCheckBox(QString::fromUtf16(caption));
    box->setObjectName(name);
    box->setAccessibleName(spokenName(caption));
    grid->addWidget(box, row, 0, 1, 2);
    return box;
}

} // namespace

SearchDialog::SearchDialog(Kind kind, QWidget *parent) : QDialog(parent), m_kind(kind)
{
    const bool replacing = kind == Kind::Replace;
    setWindowTitle(replacing ? QStringLiteral("置換") : QStringLiteral("検索"));
    setAccessibleName(windowTitle());
    setModal(false);
    setSizeGripEnabled(false);

    auto *row = new QHBoxLayout(this);
    auto *grid = new QGridLayout;
    row->addLayout(grid, 1);
    m_findEdit = addWord(grid, 0, QStringLiteral("FindText"), u"検索する文字列(&N):");
    // First free row below the words: the check boxes take rows 1 and 2 when finding, 2 and 3 when
    // replacing, and the row after them absorbs spare height.
    int next = 1;
    if (replacing) {
        m_replaceEdit = addWord(grid, 1, QStringLiteral("ReplaceText"), u"置換後の文字列(&P):");
        next = 2;
    }
    // The search always runs toward the end of the text: no direction to choose.
    m_wholeWord = addBox(grid, next, QStringLiteral("WholeWord"), u"単語単位で探す(&W)");
    m_matchCase = addBox(grid, next + 1, QStringLiteral("MatchCase"), u"大文字と小文字を区別する(&C)");
    grid->setRowStretch(next + 2, 1);

    auto *buttons = new QVBoxLayout;
    row->addLayout(buttons);
    QPushButton *find = addButton(buttons, QStringLiteral("FindNextButton"), u"次を検索(&F)");
    find->setDefault(true);
    connect(find, &QPushButton::clicked, this, &SearchDialog::findNext);
    if (replacing) {
        connect(addButton(buttons, QStringLiteral("ReplaceButton"), u"置換(&R)"), &QPushButton::clicked, this,
                &SearchDialog::replace);
        connect(addButton(buttons, QStringLiteral("ReplaceAllButton"), u"すべて置換(&A)"),
                &QPushButton::clicked, this, &SearchDialog::replaceAll);
    }
    connect(addButton(buttons, QStringLiteral("CancelButton"), u"キャンセル"), &QPushButton::clicked, this,
            &QDialog::reject);
    buttons->addStretch(1);
    // Comes last because the size hint depends on all widgets added above.
    setFixedSize(sizeHint());
}

QLineEdit *SearchDialog::addWord(QGridLayout *grid, int row, const QString &name, const char16_t *caption)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setAccessibleName(spokenName(caption));
    edit->setMinimumWidth(200);
    auto *label = new QLabel(QString::fromUtf16(caption), this);
    // The buddy makes the caption's mnemonic, Alt+N for "(&N)", move the focus to the field.
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    // A word too long for its 255 bytes loses its end, as a paste into a full field does.
    connect(edit, &QLineEdit::textChanged, this, [edit](const QString &text) {
        const QString fitting = limitWord(text);
        // Also ends the recursion: setText() below emits textChanged again, and that nested call
        // finds the text already fitting.
        if (fitting.size() == text.size()) return;
        // Read before setText(), which moves the cursor to the end, and clamped in case it stood
        // in the part cut off.
        const int cursor = std::min<int>(edit->cursorPosition(), int(fitting.size()));
        edit->setText(fitting);
        edit->setCursorPosition(cursor);
    });
    return edit;
}

QString SearchDialog::limitWord(const QString &text)
{
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        // A surrogate pair is measured and stepped over as one character, so the cut can't leave
        // half of it. An unpaired surrogate counts as a single unit.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        bytes += cp932::charWidth(c);
        // Leaves before i advances, so the character that overflows is excluded: at 254 bytes, one
        // of width 2 makes 256 and the prefix stays at 254.
        if (bytes > kMaxWordBytes) break;
        i += units;
    }
    return text.left(i);
}

QString SearchDialog::findText() const
{
    return m_findEdit->text();
}
void SearchDialog::setFindText(const QString &text)
{
    m_findEdit->setText(text);
}
QString SearchDialog::replaceText() const
{
    // m_replaceEdit exists only in the replace form and is null otherwise, hence the test here and
    // in the setter.
    return m_replaceEdit ? m_replaceEdit->text() : QString();
}
void SearchDialog::setReplaceText(const QString &text)
{
    if (m_replaceEdit) m_replaceEdit->setText(text);
}

FindOptions SearchDialog::options() const
{
    FindOptions options;
    if (m_matchCase->isChecked()) options |= FindOption::MatchCase;
    if (m_wholeWord->isChecked()) options |= FindOption::WholeWord;
    return options;
}

void SearchDialog::setOptions(FindOptions options)
{
    m_matchCase->setChecked(options & FindOption::MatchCase);
    m_wholeWord->setChecked(options & FindOption::WholeWord);
}

void SearchDialog::present()
{
    if (!isVisible()) show();
    raise();
    activateWindow();
}

} // namespace tovi
