#include "typesettingpanel.h"

#include "base/captions.h"
#include "base/color.h"
#include "richtext/editor.h"
#include "typefacecatalogue.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace tovi {
namespace {

constexpr int kPanelWidth = 214;
constexpr TColor kFollowingColor = rgb(0, 0, 0);
constexpr int kInstructionPoints = 11;

const char16_t *const kDeformations[] = {
    u"正体",
    u"平体1",
    u"平体2",
    u"平体3",
    u"長体1",
    u"長体2",
    u"長体3",
    u"右斜体1",
    u"右斜体2",
    u"右斜体3",
    u"平1右斜1",
    u"平1右斜2",
    u"平1右斜3",
    u"平2右斜1",
    u"平2右斜2",
    u"平3右斜1",
    u"平3右斜2",
    u"平3右斜3",
    u"長1右斜1",
    u"長1右斜2",
    u"長1右斜3",
    u"長2右斜1",
    u"長2右斜2",
    u"長2右斜3",
    u"長3右斜1",
    u"長3右斜2",
    u"長3右斜3",
};

const char16_t *const kSameBelow[] = {
    u"",
    u"/「[     ]は以下同じ」",
};

template <std::size_t N>
QStringList listOf(const char16_t *const (&entries)[N])
{
    QStringList list;
    for (const char16_t *entry : entries) list << QString::fromUtf16(entry);
    return list;
}

QStringList sizeEntries() { return instructionSizes(); }
QStringList deformationEntries() { return listOf(kDeformations); }
QStringList sameBelowEntries() { return listOf(kSameBelow); }

QStringList letterSpacingEntries() { return instructionSpacings(); }

// Each entry carries its label, so that the empty entry takes the whole piece away.
QStringList lineSpacingEntries()
{
    QStringList list{QString()};
    for (const QString &spacing : letterSpacingEntries()) list << QStringLiteral("/行送り:") + spacing;
    return list;
}

// The controls of the panel, at their places inside it.
struct PanelRow {
    enum Kind { Label, FreeText, PickList, EditableList, Button, FocuslessButton, Group, Field };
    Kind kind;
    const char *objectName;
    const char16_t *caption; // labels, buttons and the group's title
    int left, top, width, height;
    QStringList (*entries)() = nullptr;
    int visibleRows = 0;         // 0: the list's own default
    const char16_t *hint = nullptr; // "tooltip|status line"
    const char *handler = nullptr;
    bool inGroup = false; // inside the archive box, at a place inside it
};

using P = PanelRow;

const PanelRow kPanel[] = {
    {P::Label, "Label9", u"書体 :", 8, 8, 30, 12},
    {P::FreeText, "ComboBox1", nullptr, 40, 5, 162, 20, nullptr, 0,
     u"右クリック|右クリックしてPopUpMenuから書体を選択してください"},
    {P::Label, "Label10", u"級数 :", 8, 32, 30, 12},
    {P::PickList, "ComboBox2", nullptr, 40, 28, 73, 20, sizeEntries, 16},
    {P::Button, "Button1", u"書体欄クリア", 120, 26, 83, 23, nullptr, 0, nullptr, "Button1Click"},
    {P::Label, "Label18", u"変形 :", 8, 56, 30, 12},
    {P::EditableList, "ComboBox6", nullptr, 40, 52, 73, 20, deformationEntries},
    {P::Label, "Label11", u"字送り :", 8, 80, 39, 12},
    {P::PickList, "ComboBox3", nullptr, 48, 76, 73, 20, letterSpacingEntries, 16},
    {P::Label, "Label12", u"行送り :", 8, 104, 39, 12},
    {P::PickList, "ComboBox4", nullptr, 48, 100, 128, 20, lineSpacingEntries, 16},
    {P::Label, "Label3", u"以下同じ :", 8, 128, 51, 12},
    {P::PickList, "ComboBox5", nullptr, 64, 124, 128, 20, sameBelowEntries},
    {P::FocuslessButton, "Edit2MoveBtn", u"写植指定", 120, 150, 81, 25, nullptr, 0,
     u"写植指定|すべてのボックスで指定を終えてからクリックしてください", "Edit2MoveBtnClick"},
    {P::Group, "GroupBox1", u" 圧縮 ", 8, 176, 193, 73},
    {P::Label, "Label13", u"FileName:", 8, 16, 50, 12, nullptr, 0, nullptr, nullptr, true},
    {P::Field, "ArchiveEdit", nullptr, 60, 12, 121, 20, nullptr, 0, nullptr, nullptr, true},
    {P::Button, "ArchiveBtn", u"圧縮 .LZH", 24, 40, 75, 25, nullptr, 0, u"圧縮ファイル(*.lzh)作成|unlha32.dllが必要です",
     "ArchiveBtnClick", true},
    {P::Button, "SFXBtn", u"SFX .exe", 104, 40, 75, 25, nullptr, 0, u"自己解凍書庫(*.exe)作成|*.lzhが無いと作成できません",
     "SFXBtnClick", true},
};

void applyHint(QWidget *w, const char16_t *hint)
{
    if (!hint) return;
    const QString text = QString::fromUtf16(hint);
    const qsizetype bar = text.indexOf(u'|');
    w->setToolTip(bar < 0 ? text : text.left(bar));
    w->setStatusTip(bar < 0 ? text : text.mid(bar + 1));
    w->setAccessibleDescription(w->statusTip());
}

} // namespace

TypesettingPanel::TypesettingPanel(Editor *editor, const std::function<void(const QString &)> &run, QWidget *parent)
    : QFrame(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("Panel1"));
    setFixedWidth(kPanelWidth);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setAccessibleName(QStringLiteral("写植指定"));

    QString fieldLabel; // a field without caption is known by the label before it
    QLabel *label = nullptr;
    for (const PanelRow &row : kPanel) {
        const QString caption = row.caption ? QString::fromUtf16(row.caption) : QString();
        QWidget *place = row.inGroup ? static_cast<QWidget *>(m_archiveGroup) : this;
        QWidget *w = nullptr;
        switch (row.kind) {
        case P::Label:
            label = new QLabel(caption, place);
            w = label;
            break;
        case P::Field:
            m_archiveEdit = new QLineEdit(place);
            w = m_archiveEdit;
            break;
        case P::FreeText:
            m_typeface = new QLineEdit(this);
            w = m_typeface;
            break;
        case P::PickList:
        case P::EditableList: {
            auto *list = new QComboBox(this);
            list->addItems(row.entries());
            if (row.visibleRows) list->setMaxVisibleItems(row.visibleRows);
            if (row.kind == P::EditableList) {
                list->setEditable(true);
                // Typed text is used as it stands; it does not join the list.
                list->setInsertPolicy(QComboBox::NoInsert);
                list->setCurrentIndex(0);
            } else {
                list->setCurrentIndex(-1);
                // Styles that open a pick-only list as a menu over the field show every
                // entry and ignore the number of visible rows.
                list->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
            }
            w = list;
            break;
        }
        case P::Button:
        case P::FocuslessButton: {
            auto *button = new QPushButton(caption, place);
            // A click on the composer leaves the focus where it was until the composer
            // hands it to the editor.
            if (row.kind == P::FocuslessButton) {
                button->setFocusPolicy(Qt::NoFocus);
                m_compose = button;
            }
            const QString handler = QString::fromLatin1(row.handler);
            connect(button, &QPushButton::clicked, this, [run, handler] { run(handler); });
            w = button;
            break;
        }
        case P::Group:
            m_archiveGroup = new QGroupBox(caption, this);
            w = m_archiveGroup;
            break;
        }
        w->setObjectName(QString::fromLatin1(row.objectName));
        w->setGeometry(row.left, row.top, row.width, row.height);
        // A label is as large as its caption needs in the font it is drawn with, at least.
        if (row.kind == P::Label) w->resize(w->size().expandedTo(w->sizeHint()));
        applyHint(w, row.hint);
        if (row.kind == P::Label) {
            fieldLabel = caption.section(QLatin1Char(':'), 0, 0).trimmed();
        } else if (caption.isEmpty()) {
            w->setAccessibleName(fieldLabel);
            if (auto *list = qobject_cast<QComboBox *>(w); list && list->lineEdit())
                list->lineEdit()->setAccessibleName(fieldLabel);
            // The label names its field to a screen reader too (Qt names a list by its value).
            if (label) label->setBuddy(w);
            // The composer never takes the focus, so Enter in a field composes.
            if (row.kind != P::Field) w->installEventFilter(this);
        }
    }

    makeRoomForCaptions(this);

    m_catalogue = buildTypefaceCatalogue(this, [this](const QString &name) { m_typeface->setText(name); });
    m_catalogue->setObjectName(QStringLiteral("PopupMenu3"));
    // The catalogue stands in for the field's usual edit menu.
    m_typeface->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_typeface, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_catalogue->popup(m_typeface->mapToGlobal(pos)); });
    hide();
}

bool TypesettingPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_compose->isEnabled()) {
            m_compose->click();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

InstructionFields TypesettingPanel::fields() const
{
    const auto shown = [this](const char *list) {
        return findChild<QComboBox *>(QString::fromLatin1(list), Qt::FindDirectChildrenOnly)->currentText();
    };
    InstructionFields f;
    f.typeface = m_typeface->text();
    f.size = shown("ComboBox2");
    f.deformation = shown("ComboBox6");
    f.letterSpacing = shown("ComboBox3");
    f.lineSpacing = shown("ComboBox4");
    f.sameBelow = shown("ComboBox5");
    return f;
}

void TypesettingPanel::Edit2MoveBtnClick()
{
    Editor &editor = *m_editor;
    UndoGroup group(editor);
    editor.setSelColor(kInstructionColor);
    editor.setSelFontSize(kInstructionPoints);
    editor.setSelText(composeInstruction(fields()));
    editor.setFocus();
    // Text typed next at this place is plain again, whatever the paragraph around it looks like.
    editor.setSelColor(kFollowingColor);
    editor.setSelFontSize(kInstructionPoints);
}

void TypesettingPanel::Button1Click() { m_typeface->clear(); }

} // namespace tovi
