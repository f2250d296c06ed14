#include "formatting.h"

#include "base/error.h"
#include "base/guard.h"
#include "colorbox.h"
#include "richtext/editor.h"
#include "ruler.h"
#include "updown.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>

namespace tovi {
namespace {

// Paragraph indents are whole points, the ruler whole pixels; both ways truncate toward zero.
int pointsToPixels(int points)
{
    return points * 4 / 3;
}
int pixelsToPoints(int pixels)
{
    return pixels * 3 / 4;
}

// Where the handles stand against the converted indents. The way back from the right handle
// does not undo the way there, so releasing an unmoved handle can shift an indent by a point
// or two; that is intended.
constexpr int kLeftHandleOffset = 2;
constexpr int kRightHandleAllowance = 6;
constexpr int kRightHandleBack = 10;

const Formatting::Handler kHandlers[] = {
    {"SelectionChange", &Formatting::SelectionChange},
    {"BoldButtonClick", &Formatting::BoldButtonClick},
    {"ItalicButtonClick", &Formatting::ItalicButtonClick},
    {"UnderlineButtonClick", &Formatting::UnderlineButtonClick},
    {"LeftAlignClick", &Formatting::LeftAlignClick},
    {"CenterAlignClick", &Formatting::CenterAlignClick},
    {"RightAlignClick", &Formatting::RightAlignClick},
    {"FontNameChange", &Formatting::FontNameChange},
    {"UpDown1Click", &Formatting::UpDown1Click},
    {"ColorLookupComboBox1Change", &Formatting::ColorLookupComboBox1Change},
    {"ColorLookupComboBox2Change", &Formatting::ColorLookupComboBox2Change},
    {"RindentButtonClick", &Formatting::RindentButtonClick},
    {"LindentButtonClick", &Formatting::LindentButtonClick},
    {"MSP6Click", &Formatting::MSP6Click},
    {"MSP7Click", &Formatting::MSP7Click},
    {"MSPG6Click", &Formatting::MSPG6Click},
    {"MSPG7Click", &Formatting::MSPG7Click},
};

// Qt calls a family that more than one foundry ships "Family [Foundry]", once per foundry. A
// document names the family alone (a reader elsewhere knows no foundry) and any of them
// draws it. A name whose bracketed end is part of the family itself is kept.
QString familyOnly(const QString &listed)
{
    if (!listed.endsWith(u']')) return listed;
    const qsizetype open = listed.lastIndexOf(QStringLiteral(" ["));
    if (open <= 0) return listed;
    const QString family = listed.left(open);
    return QFontDatabase::hasFamily(family) ? family : listed;
}

} // namespace

std::span<const Formatting::Handler> Formatting::handlers()
{
    return kHandlers;
}

QStringList Formatting::typefaceNames()
{
    QStringList names;
    for (const QString &listed : QFontDatabase::families())
        names << familyOnly(listed);
    for (const char16_t *name : {u"ＭＳ ゴシック", u"ＭＳ Ｐゴシック", u"ＭＳ 明朝", u"ＭＳ Ｐ明朝"})
        names << QString::fromUtf16(name);
    names.sort();
    names.removeDuplicates();
    return names;
}

Formatting::Formatting(Dialogs &dialogs, const Controls &controls, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_c(controls)
{
    connect(m_c.editor, &Editor::selChanged, this, guarded(m_dialogs, [this] { SelectionChange(); }));
    // A change moves no caret when it is an undo or redo, or an edit of text elsewhere: the
    // bars follow every change of the text or its formatting but those they make themselves,
    // which they already show (and which a refresh would disturb: a half-typed font name, a
    // ruler handle between its two writes).
    connect(m_c.editor, &Editor::changed, this, guarded(m_dialogs, [this] {
                if (!m_applying) SelectionChange();
            }));
    // A pick from the list, also of the entry already shown, and typing in the edit field;
    // the texts the refresh sets are neither.
    connect(m_c.fontName, &QComboBox::activated, this, guarded(m_dialogs, [this] { FontNameChange(); }));
    if (QLineEdit *edit = m_c.fontName->lineEdit())
        connect(edit, &QLineEdit::textEdited, this, guarded(m_dialogs, [this] { FontNameChange(); }));
    m_c.fontSize->installEventFilter(this);
    m_c.ruler->installEventFilter(this);
    connect(m_c.upDown, &UpDown::clicked, this, guarded(m_dialogs, [this] { UpDown1Click(); }));
    connect(m_c.textColor, &ColorBox::OnChange, this,
            guarded(m_dialogs, [this] { ColorLookupComboBox1Change(); }));
    connect(m_c.backgroundColor, &ColorBox::OnChange, this,
            guarded(m_dialogs, [this] { ColorLookupComboBox2Change(); }));
    connect(m_c.ruler, &Ruler::OnIndentChange, this,
            [this](int id) { runGuarded(m_dialogs, [this, id] { rulerIndentChange(id); }); });
}

void Formatting::SelectionChange()
{
    Editor *e = m_c.editor;
    // While Qt replaces the whole text (setPlainText) it reports the change and the lost
    // selection before the editor has a caret again; the caret it then gets brings the refresh.
    if (e->textCursor().isNull()) return;
    const FontStyles style = e->selStyle();
    m_c.boldButton->setChecked(style.testFlag(FontStyle::Bold));
    m_c.italicButton->setChecked(style.testFlag(FontStyle::Italic));
    m_c.underlineButton->setChecked(style.testFlag(FontStyle::Underline));

    const int first = e->paraFirstIndent();
    const int left = e->paraLeftIndent();
    const int right = e->paraRightIndent();
    // A position the ruler refuses leaves that handle where it was; the next one still goes.
    m_c.ruler->setIndentFirst(pointsToPixels(first) + kLeftHandleOffset);
    m_c.ruler->setIndentLeft(pointsToPixels(left + first) + kLeftHandleOffset);
    m_c.ruler->setIndentRight(m_c.ruler->clientWidth() - kRightHandleAllowance -
                              pointsToPixels(right + kRightHandleAllowance));

    // Showing the selection's size and font is no request to apply them.
    m_c.fontSize->setText(QString::number(e->selFontSize()));
    {
        const QSignalBlocker quiet(m_c.fontName);
        const QSignalBlocker quietEdit(m_c.fontName->lineEdit());
        m_c.fontName->setEditText(e->selFontName());
    }

    m_c.textColor->setSelected(e->selColorConsistent() ? e->selColor() : clNone);
}

void Formatting::toggleStyle(QAbstractButton *button, FontStyle style)
{
    const QScopedValueRollback applying(m_applying, true);
    FontStyles styles = m_c.editor->selStyle();
    styles.setFlag(style, button->isChecked());
    m_c.editor->setSelStyle(styles);
}

void Formatting::BoldButtonClick()
{
    toggleStyle(m_c.boldButton, FontStyle::Bold);
}
void Formatting::ItalicButtonClick()
{
    toggleStyle(m_c.italicButton, FontStyle::Italic);
}
void Formatting::UnderlineButtonClick()
{
    toggleStyle(m_c.underlineButton, FontStyle::Underline);
}

void Formatting::LeftAlignClick()
{
    const QScopedValueRollback applying(m_applying, true);
    m_c.editor->setParaAlignment(ParaAlignment::Left);
}
void Formatting::CenterAlignClick()
{
    const QScopedValueRollback applying(m_applying, true);
    m_c.editor->setParaAlignment(ParaAlignment::Center);
}
void Formatting::RightAlignClick()
{
    const QScopedValueRollback applying(m_applying, true);
    m_c.editor->setParaAlignment(ParaAlignment::Right);
}

void Formatting::FontNameChange()
{
    // The entry that is current, not the text typed so far: a half-typed name is no font.
    const QScopedValueRollback applying(m_applying, true);
    const int index = m_c.fontName->currentIndex();
    m_c.editor->setSelFontName(index >= 0 ? m_c.fontName->itemText(index) : QString());
}

void Formatting::UpDown1Click()
{
    const QScopedValueRollback applying(m_applying, true);
    m_c.editor->setSelFontSize(m_c.upDown->position());
}

void Formatting::FontSizeKeyPress(QChar &key)
{
    if (key != u'\r') return;
    const QString text = m_c.fontSize->text();
    bool ok = false;
    const int size = text.toInt(&ok);
    if (!ok) throw Error(QStringLiteral("'%1' は整数ではありません").arg(text));
    m_c.upDown->setPosition(size);
    key = QChar();
    m_c.editor->setFocus();
}

void Formatting::ColorLookupComboBox1Change()
{
    const QScopedValueRollback applying(m_applying, true);
    const TColor color = m_c.textColor->Selected();
    if (color != clNone) m_c.editor->setSelColor(color);
}

void Formatting::ColorLookupComboBox2Change()
{
    m_c.editor->setBackgroundColor(m_c.backgroundColor->Selected());
}

void Formatting::rulerIndentChange(int IndentID)
{
    const QScopedValueRollback applying(m_applying, true);
    Editor *e = m_c.editor;
    const Ruler *r = m_c.ruler;
    switch (IndentID) {
    case Ruler::Left:
        e->setParaLeftIndent(pixelsToPoints(r->IndentLeft()) - e->paraFirstIndent());
        break;
    case Ruler::Right:
        e->setParaRightIndent(pixelsToPoints(r->clientWidth() - r->IndentRight() - kRightHandleBack));
        break;
    default:
        e->setParaFirstIndent(pixelsToPoints(r->IndentFirst()));
        e->setParaLeftIndent(pixelsToPoints(r->IndentLeft()) - e->paraFirstIndent());
        break;
    }
}

void Formatting::RindentButtonClick()
{
    m_c.ruler->IncIndent();
}
void Formatting::LindentButtonClick()
{
    m_c.ruler->DecIndent();
}

void Formatting::restyleWholeText(int points, const QString &fontName)
{
    const QScopedValueRollback applying(m_applying, true);
    m_c.editor->selectAll();
    m_c.editor->setSelFontSize(points);
    m_c.editor->setSelFontName(fontName);
}

void Formatting::MSP6Click()
{
    restyleWholeText(6, QStringLiteral("ＭＳ 明朝"));
}
void Formatting::MSP7Click()
{
    restyleWholeText(7, QStringLiteral("ＭＳ 明朝"));
}
void Formatting::MSPG6Click()
{
    restyleWholeText(6, QStringLiteral("ＭＳ ゴシック"));
}
void Formatting::MSPG7Click()
{
    restyleWholeText(7, QStringLiteral("ＭＳ ゴシック"));
}

bool Formatting::eventFilter(QObject *watched, QEvent *event)
{
    // The right handle stands where the ruler's width puts it. At the first show the window's
    // resize comes before its children are laid out, so the ruler's own resize refreshes too.
    if (watched == m_c.ruler && event->type() == QEvent::Resize)
        runGuarded(m_dialogs, [this] { SelectionChange(); });
    if (watched != m_c.fontSize || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *press = static_cast<QKeyEvent *>(event);
    QChar key;
    if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter)
        key = u'\r';
    else if (!press->text().isEmpty())
        key = press->text().front();
    // Keys that type nothing (arrows, function keys) are no key presses for the handler.
    if (key.isNull()) return false;
    runGuarded(m_dialogs, [&] { FontSizeKeyPress(key); });
    return key.isNull();
}

} // namespace tovi
