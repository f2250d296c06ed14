/*
 * Builds the find or replace dialog and keeps its state in the widgets themselves; it does no
 * searching. A button press only emits a signal, and whoever receives it can read the words and
 * ticks through the getters and answer with setProblem. The constructor restores the stored extras
 * before it connects their boxes; from then on each change of one of those five is written to the
 * settings at once. The words, whole-word and match-case are not stored here.
 */
#include "searchdialog.h"

#include "base/cp932.h"
#include "base/settings.h"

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
    // The colon has to go first, or the test for a closing bracket would fail. A caption without
    // an accelerator, such as キャンセル, comes back whole.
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
    // Push buttons in a dialog are auto-default unless told otherwise, and the focused one would
    // then take Enter over from the find button.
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
    // The first grid row below the words: 1 for find, 2 for replace. The rows after it count from
    // here, so in the replace dialog the boxes take rows 2 to 8, the problem line row 9 and the
    // empty stretching row 10.
    int next = 1;
    if (replacing) {
        m_replaceEdit = addWord(grid, 1, QStringLiteral("ReplaceText"), u"置換後の文字列(&P):");
        next = 2;
    }
    // The search always runs toward the end of the text: no direction to choose.
    m_wholeWord = addBox(grid, next, QStringLiteral("WholeWord"), u"単語単位で探す(&W)");
    m_matchCase = addBox(grid, next + 1, QStringLiteral("MatchCase"), u"大文字と小文字を区別する(&C)");
    m_pattern = addBox(grid, next + 2, QStringLiteral("Pattern"), u"正規表現(&E)");
    m_widthBlind = addBox(grid, next + 3, QStringLiteral("WidthBlind"), u"全角と半角を区別しない(&Z)");
    m_kanaBlind = addBox(grid, next + 4, QStringLiteral("KanaBlind"), u"ひらがなとカタカナを区別しない(&K)");
    m_wrap = addBox(grid, next + 5, QStringLiteral("WrapAround"), u"末尾まで来たら先頭から(&O)");
    m_inSelection = addBox(grid, next + 6, QStringLiteral("InSelection"), u"選択範囲のみ(&L)");
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("PatternProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00020"));
    m_problem->hide();
    grid->addWidget(m_problem, next + 7, 0, 1, 2);
    grid->setRowStretch(next + 8, 1);
    // Comes before the connections, so that restoring the ticks neither writes them straight back
    // nor emits patternChanged.
    loadExtras();
    for (QCheckBox *box : {m_pattern, m_widthBlind, m_kanaBlind, m_wrap, m_inSelection})
        connect(box, &QCheckBox::toggled, this, [this] { saveExtras(); });
    connect(m_pattern, &QCheckBox::toggled, this, &SearchDialog::patternChanged);
    connect(m_findEdit, &QLineEdit::textChanged, this, &SearchDialog::patternChanged);

    auto *buttons = new QVBoxLayout;
    row->addLayout(buttons);
    QPushButton *find = addButton(buttons, QStringLiteral("FindNextButton"), u"次を検索(&F)");
    find->setDefault(true);
    connect(find, &QPushButton::clicked, this, &SearchDialog::findNext);
    connect(addButton(buttons, QStringLiteral("HighlightAllButton"), u"すべて強調(&H)"), &QPushButton::clicked,
            this, &SearchDialog::highlightAll);
    if (replacing) {
        connect(addButton(buttons, QStringLiteral("ReplaceButton"), u"置換(&R)"), &QPushButton::clicked, this,
                &SearchDialog::replace);
        connect(addButton(buttons, QStringLiteral("ReplaceAllButton"), u"すべて置換(&A)"),
                &QPushButton::clicked, this, &SearchDialog::replaceAll);
    }
    connect(addButton(buttons, QStringLiteral("CancelButton"), u"キャンセル"), &QPushButton::clicked, this,
            &QDialog::reject);
    buttons->addStretch(1);
    setFixedSize(sizeHint());
}

SearchExtras SearchDialog::extras() const
{
    SearchExtras e;
    e.pattern = m_pattern->isChecked();
    e.widthBlind = m_widthBlind->isChecked();
    e.kanaBlind = m_kanaBlind->isChecked();
    e.wrap = m_wrap->isChecked();
    e.inSelection = m_inSelection->isChecked();
    return e;
}

// Each box that really changes emits toggled, so after construction this also saves. Turning on
// two boxes runs saveExtras twice, the first time with the second box still off; the settings are
// right once the last box is set.
void SearchDialog::setExtras(const SearchExtras &extras)
{
    m_pattern->setChecked(extras.pattern);
    m_widthBlind->setChecked(extras.widthBlind);
    m_kanaBlind->setChecked(extras.kanaBlind);
    m_wrap->setChecked(extras.wrap);
    m_inSelection->setChecked(extras.inSelection);
}

void SearchDialog::setProblem(const QString &text)
{
    if (m_problem->text() == text) return;
    m_problem->setText(text);
    m_problem->setAccessibleName(text);
    m_problem->setVisible(!text.isEmpty());
    // Room for the line, or none without it.
    setFixedSize(sizeHint());
}

QString SearchDialog::problem() const
{
    return m_problem->text();
}

QString SearchDialog::settingsKey() const
{
    return m_kind == Kind::Replace ? QStringLiteral("Software\\tovi\\ReplaceDialog\\")
                                   : QStringLiteral("Software\\tovi\\FindDialog\\");
}

void SearchDialog::loadExtras()
{
    const Settings key(settingsKey());
    // Only the exact text "1" ticks a box. The names must stay the same as those in saveExtras.
    const auto on = [&](const char *name) { return key.string(QString::fromLatin1(name)) == u"1"; };
    SearchExtras e;
    e.pattern = on("Pattern");
    e.widthBlind = on("WidthBlind");
    e.kanaBlind = on("KanaBlind");
    e.wrap = on("WrapAround");
    e.inSelection = on("InSelection");
    setExtras(e);
}

void SearchDialog::saveExtras() const
{
    Settings key(settingsKey());
    const SearchExtras e = extras();
    const auto put = [&](const char *name, bool on) { key.setValue(QString::fromLatin1(name), on ? QStringLiteral("1") : QStringLiteral("0")); };
    put("Pattern", e.pattern);
    put("WidthBlind", e.widthBlind);
    put("KanaBlind", e.kanaBlind);
    put("WrapAround", e.wrap);
    put("InSelection", e.inSelection);
}

QLineEdit *SearchDialog::addWord(QGridLayout *grid, int row, const QString &name, const char16_t *caption)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setAccessibleName(spokenName(caption));
    edit->setMinimumWidth(200);
    auto *label = new QLabel(QString::fromUtf16(caption), this);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    // A word too long for its 255 bytes loses its end, as a paste into a full field does.
    connect(edit, &QLineEdit::textChanged, this, [edit](const QString &text) {
        // The limit is in bytes, which QLineEdit's maxLength cannot express. setText emits
        // textChanged again; that inner call finds a word that fits and returns, which ends the
        // recursion. The constructor connects patternChanged after this, so its receivers read the
        // word already cut.
        const QString fitting = limitWord(text);
        if (fitting.size() == text.size()) return;
        // setText moves the cursor to the end, so its place is taken beforehand and held within
        // the shortened word.
        const int cursor = std::min<int>(edit->cursorPosition(), int(fitting.size()));
        edit->setText(fitting);
        edit->setCursorPosition(cursor);
    });
    return edit;
}

// Adds up the widths and stops at the first character that goes over, which leaves i at the end of
// the last one that fits. With 254 bytes counted, a two-byte character makes 256 and stays out,
// while a one-byte one still fits.
QString SearchDialog::limitWord(const QString &text)
{
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        // A surrogate pair is measured and kept as one character, so the cut cannot split it; a
        // lone surrogate counts as one unit.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        bytes += cp932::charWidth(c);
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
    return m_replaceEdit ? m_replaceEdit->text() : QString();
}
void SearchDialog::setReplaceText(const QString &text)
{
    // The find dialog has no such field, and the text is dropped there.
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
    // An open dialog may lie behind other windows: raise() lifts it, and activateWindow() asks for
    // the keyboard focus.
    if (!isVisible()) show();
    raise();
    activateWindow();
}

} // namespace tovi
