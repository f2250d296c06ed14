/*
 * Lets the user edit a copy of the page settings and hands the result back through settings().
 * Static tables describe the choices, and loops over them build the controls, with enum values as
 * button ids and combo data so that a choice casts straight back. Lengths are the exception to
 * reading the controls at the end: each edit goes into m_settings at once, because the fields show
 * rounded values. The print mode decides whether the sheet fields or the text line groups are
 * enabled. The constructor creates the controls, fills them, and connects the unit and mode
 * signals last.
 */
#include "pagesetupdialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace tovi {
namespace {

// The longest length a field takes, converted to the unit shown: 20 inches or 50.8 centimetres.
constexpr double kMaxInches = 20;
// Applies to what the fields show and accept; m_settings may hold more digits.
constexpr int kDecimals = 2;

struct UnitRow {
    PageUnits units;
    const char16_t *caption; // also the suffix of every length
};
const UnitRow kUnits[] = {
    {PageUnits::Inches, u"インチ"},
    {PageUnits::Centimetres, u"センチ"},
};

struct LengthRow {
    const char *objectName;
    const char16_t *label;
    // A pointer to member lets one loop build, show and store all the lengths.
    double TextOptions::*member;
};
// The order sets each field's place in the grid, two to a row, and its index in m_lengths.
const LengthRow kLengths[] = {
    {"MarginLeftEdit", u"左", &TextOptions::MarginLeft},
    {"MarginTopEdit", u"上", &TextOptions::MarginTop},
    {"MarginRightEdit", u"右", &TextOptions::MarginRight},
    {"MarginBottomEdit", u"下", &TextOptions::MarginBottom},
    {"HeaderMarginEdit", u"ヘッダー", &TextOptions::HeaderMargin},
    {"FooterMarginEdit", u"フッター", &TextOptions::FooterMargin},
};

struct OrientationRow {
    QPageLayout::Orientation orientation;
    const char *objectName;
    const char16_t *caption;
};
const OrientationRow kOrientations[] = {
    {QPageLayout::Portrait, "PortraitButton", u"縦"},
    {QPageLayout::Landscape, "LandscapeButton", u"横"},
};

struct PositionRow {
    PageNumberPosition position;
    const char *objectName;
    const char16_t *caption;
};
const PositionRow kPositions[] = {
    {PageNumberPosition::Bottom, "PageNumBottomButton", u"下"},
    {PageNumberPosition::Top, "PageNumTopButton", u"上"},
    {PageNumberPosition::None, "PageNumNoneButton", u"印刷しない"},
};

struct AlignRow {
    LineAlign align;
    const char16_t *caption;
};
const AlignRow kAligns[] = {
    {LineAlign::Left, u"左"},
    {LineAlign::Center, u"中央"},
    {LineAlign::Right, u"右"},
};

struct PrintModeRow {
    PrintMode mode;
    const char *objectName;
    const char16_t *caption;
};
const PrintModeRow kPrintModes[] = {
    {PrintMode::Pages, "PagesModeButton", u"ページ"},
    {PrintMode::Sheets, "SheetsModeButton", u"原稿用紙"},
};

struct DirectionRow {
    bool vertical;
    const char *objectName;
    const char16_t *caption;
};
// The flag doubles as the button id: 1 for vertical, 0 for horizontal.
const DirectionRow kDirections[] = {
    {true, "VerticalButton", u"縦書き"},
    {false, "HorizontalButton", u"横書き"},
};

// The page-number, header and footer lines, in the order of their groups.
struct LineRow {
    const char *prefix; // of the fields' object names
    const char16_t *group;
    QString TextOptions::*text;
    LineAlign TextOptions::*align;
    QFont TextOptions::*font;
};
// A Line value is the index into this table, so the rows must keep the order of that enum.
const LineRow kLines[] = {
    {"PageNum", u"ページ番号", &TextOptions::PageNumText, &TextOptions::PageNumAlign,
     &TextOptions::PageNumFont},
    {"Header", u"ヘッダー", &TextOptions::Header, &TextOptions::HeaderAlign, &TextOptions::HeaderFont},
    {"Footer", u"フッター", &TextOptions::Footer, &TextOptions::FooterAlign, &TextOptions::FooterFont},
};

// "Set &Default" is read out as "Set Default", "プリンタの設定..." as "プリンタの設定".
QString spokenName(const QString &caption)
{
    QString s = caption;
    if (s.endsWith(u"...")) s.chop(3);
    // Drops an ampersand not followed by another, so "Save && Close" is read as "Save & Close".
    s.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return s;
}

QString text(const char16_t *caption)
{
    return QString::fromUtf16(caption);
}

QPushButton *newButton(QWidget *parent, const QString &objectName, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(spokenName(caption));
    // Buttons in a dialog are auto-default unless told otherwise, and Enter would press the one
    // with the focus. With this off, Enter is left to the OK button.
    button->setAutoDefault(false);
    return button;
}

// The id must not be -1, which makes QButtonGroup pick an id of its own; settings() casts the
// checked id back to its enum.
QRadioButton *newRadio(QWidget *parent, QButtonGroup *group, int id, const char *objectName,
                       const char16_t *caption)
{
    auto *radio = new QRadioButton(text(caption), parent);
    radio->setObjectName(QString::fromLatin1(objectName));
    radio->setAccessibleName(text(caption));
    group->addButton(radio, id);
    return radio;
}

// A field with its label in front of it, in one row of a grid.
QLabel *addLabelled(QGridLayout *grid, int row, int column, const QString &label, QWidget *field)
{
    // The label goes under the field's own parent, so the field must be created with one. Label
    // and field fill two neighbouring columns.
    auto *l = new QLabel(label, field->parentWidget());
    l->setBuddy(field);
    field->setAccessibleName(label);
    grid->addWidget(l, row, column);
    grid->addWidget(field, row, column + 1);
    return l;
}

// Gives 1 for inches and 2.54 for centimetres.
double unitsPerInch(const PageSettings &s)
{
    return 72.0 / s.pointsPerUnit();
}

} // namespace

PageSetupDialog::PageSetupDialog(const PageSettings &settings, QWidget *parent)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("PageSetupForm"));
    setWindowTitle(QStringLiteral("ページ設定"));
    setAccessibleName(windowTitle());
    const struct TextOptions &t = settings.TextOptions;

    auto *paper = new QGroupBox(QStringLiteral("用紙"), this);
    auto *paperGrid = new QGridLayout(paper);
    m_units = new QComboBox(paper);
    m_units->setObjectName(QStringLiteral("UnitsCombo"));
    for (const UnitRow &row : kUnits)
        m_units->addItem(text(row.caption), int(row.units));
    // Looks the unit up by its value, so the order of kUnits is free to change.
    m_units->setCurrentIndex(m_units->findData(int(settings.Units)));
    addLabelled(paperGrid, 0, 0, QStringLiteral("単位"), m_units);
    m_orientation = new QButtonGroup(this);
    auto *orientations = new QHBoxLayout;
    for (const OrientationRow &row : kOrientations)
        orientations->addWidget(
            newRadio(paper, m_orientation, int(row.orientation), row.objectName, row.caption));
    // One button of each group is checked from the start, as checkedId() would otherwise be -1 and
    // no valid enum value.
    m_orientation->button(int(settings.Orientation))->setChecked(true);
    paperGrid->addWidget(new QLabel(QStringLiteral("向き"), paper), 1, 0);
    paperGrid->addLayout(orientations, 1, 1);
    m_printerSetupButton =
        newButton(paper, QStringLiteral("PrinterSetupButton"), QStringLiteral("プリンタの設定..."));
    // Stays disabled until setPrinterSetup supplies something to run.
    m_printerSetupButton->setEnabled(false);
    paperGrid->addWidget(m_printerSetupButton, 2, 0, 1, 2);
    paperGrid->setRowStretch(3, 1);

    auto *margins = new QGroupBox(QStringLiteral("余白"), this);
    auto *marginGrid = new QGridLayout(margins);
    for (std::size_t i = 0; i < std::size(kLengths); ++i) {
        auto *spin = new QDoubleSpinBox(margins);
        spin->setObjectName(QString::fromLatin1(kLengths[i].objectName));
        spin->setDecimals(kDecimals);
        spin->setSingleStep(0.1);
        // Places two pairs to a row: the bottom margin, i = 3, gets its label in row 1, column 2,
        // and its field in column 3.
        addLabelled(marginGrid, int(i / 2), int(i % 2) * 2, text(kLengths[i].label), spin);
        m_lengths[i] = spin;
        // Copied to a local so that the lambda can hold it by value; the loop index is gone when
        // the signal comes.
        double TextOptions::*member = kLengths[i].member;
        // Programmatic changes are blocked, so this is the user's edit: it becomes exact.
        connect(spin, &QDoubleSpinBox::valueChanged, this,
                [this, member](double value) { m_settings.TextOptions.*member = value; });
    }
    // Needs all the length fields in m_lengths and the unit combo on its entry, whose text becomes
    // the suffix.
    showLengths();

    auto *top = new QHBoxLayout;
    top->addWidget(paper);
    top->addWidget(margins, 1);

    QGroupBox *sheet = newSheetGroup(settings);

    for (int line = 0; line < LineCount; ++line) {
        const LineRow &row = kLines[line];
        auto *group = new QGroupBox(text(row.group), this);
        m_lineGroups[line] = group;
        auto *grid = new QGridLayout(group);
        // The grid row where the text field starts. The page-number group has its position buttons
        // in row 0, so its fields start at row 1.
        int next = 0;
        if (line == PageNumberLine) {
            m_pageNumberPosition = new QButtonGroup(this);
            auto *positions = new QHBoxLayout;
            for (const PositionRow &p : kPositions)
                positions->addWidget(
                    newRadio(group, m_pageNumberPosition, int(p.position), p.objectName, p.caption));
            positions->addStretch(1);
            m_pageNumberPosition->button(int(t.PrintPageNumber))->setChecked(true);
            grid->addWidget(new QLabel(QStringLiteral("位置"), group), 0, 0);
            grid->addLayout(positions, 0, 1, 1, 3);
            next = 1;
        }
        addLineFields(Line(line), grid, next);
    }

    m_failure = new QLabel(QStringLiteral("設定を保存できません"), this);
    m_failure->setObjectName(QStringLiteral("FailureLabel"));
    m_failure->hide();

    QPushButton *setDefault =
        newButton(this, QStringLiteral("SetDefaultButton"), QStringLiteral("Set &Default"));
    QPushButton *ok = newButton(this, QStringLiteral("OKButton"), QStringLiteral("OK"));
    // Makes Enter accept the dialog.
    ok->setDefault(true);
    QPushButton *cancel = newButton(this, QStringLiteral("CancelButton"), QStringLiteral("キャンセル"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(setDefault);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(sheet);
    for (QGroupBox *group : m_lineGroups)
        column->addWidget(group);
    column->addWidget(m_failure);
    column->addLayout(buttons);

    // Connected after the combo has its first index, so that filling it does not set off a
    // conversion.
    connect(m_units, &QComboBox::currentIndexChanged, this,
            [this](int index) { setUnits(PageUnits(m_units->itemData(index).toInt())); });
    connect(m_printerSetupButton, &QPushButton::clicked, this, [this] {
        if (m_printerSetup) m_printerSetup(this);
    });
    connect(setDefault, &QPushButton::clicked, this, &PageSetupDialog::storeDefaults);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A change of mode toggles two buttons, one off and one on. Acting on the checked one alone
    // updates the fields once.
    connect(m_printMode, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) showPrintMode();
    });
    // The mode was checked before the signal was connected, so the first state is applied by hand.
    // The line groups must exist by now.
    showPrintMode();
}

// Creates the mode and direction groups and the size combo, and collects the fields that matter
// for sheets alone in m_sheetFields. The constructor must call it before it connects m_printMode.
QGroupBox *PageSetupDialog::newSheetGroup(const PageSettings &settings)
{
    auto *group = new QGroupBox(QStringLiteral("原稿用紙"), this);
    group->setObjectName(QStringLiteral("SheetGroup"));
    auto *grid = new QGridLayout(group);

    m_printMode = new QButtonGroup(this);
    auto *modes = new QHBoxLayout;
    for (const PrintModeRow &row : kPrintModes)
        modes->addWidget(newRadio(group, m_printMode, int(row.mode), row.objectName, row.caption));
    m_printMode->button(int(settings.Mode))->setChecked(true);
    grid->addWidget(new QLabel(QStringLiteral("印刷の形式"), group), 0, 0);
    grid->addLayout(modes, 0, 1);

    m_direction = new QButtonGroup(this);
    auto *directions = new QHBoxLayout;
    for (const DirectionRow &row : kDirections) {
        QRadioButton *radio = newRadio(group, m_direction, int(row.vertical), row.objectName, row.caption);
        directions->addWidget(radio);
        m_sheetFields << radio;
    }
    m_direction->button(int(settings.Vertical))->setChecked(true);
    grid->addLayout(directions, 1, 1);

    m_sheetSize = new QComboBox(group);
    m_sheetSize->setObjectName(QStringLiteral("SheetSizeCombo"));
    const std::span<const SheetSize> usual = usualSheetSizes();
    for (const SheetSize &size : usual)
        m_sheetSize->addItem(sheetSizeCaption(size), QVariant::fromValue(size));
    // A size of the user's own stays choosable beside the usual ones.
    const auto found = std::find(usual.begin(), usual.end(), settings.Sheet);
    if (found == usual.end())
        m_sheetSize->addItem(sheetSizeCaption(settings.Sheet), QVariant::fromValue(settings.Sheet));
    // Works in both cases: a size that was not found gives the distance to the end, which is the
    // index of the entry just appended. With four usual sizes, they have indexes 0 to 3 and the
    // user's own gets 4.
    m_sheetSize->setCurrentIndex(int(found - usual.begin()));
    // The label joins the list too, so that it is greyed together with its combo.
    m_sheetFields << addLabelled(grid, 1, 2, QStringLiteral("大きさ"), m_sheetSize) << m_sheetSize;
    grid->setColumnStretch(4, 1);
    return group;
}

// Disabled fields keep their values, and settings() still reads them, so switching the mode back
// and forth loses nothing.
void PageSetupDialog::showPrintMode()
{
    const bool sheets = m_printMode->checkedId() == int(PrintMode::Sheets);
    for (QWidget *field : m_sheetFields)
        field->setEnabled(sheets);
    for (QGroupBox *group : m_lineGroups)
        group->setEnabled(!sheets);
}

// Fills two grid rows: text and alignment in the given row, the font button in the next. The grid
// must already be installed on its group, which becomes the parent of the fields.
void PageSetupDialog::addLineFields(Line line, QGridLayout *grid, int row)
{
    const LineRow &entry = kLines[line];
    const struct TextOptions &t = m_settings.TextOptions;
    QWidget *group = grid->parentWidget();
    const QString prefix = QString::fromLatin1(entry.prefix);
    LineFields &f = m_lines[line];

    f.text = new QLineEdit(t.*entry.text, group);
    f.text->setObjectName(prefix + QStringLiteral("TextEdit"));
    addLabelled(grid, row, 0, QStringLiteral("テキスト"), f.text);
    grid->setColumnStretch(1, 1);

    f.align = new QComboBox(group);
    f.align->setObjectName(prefix + QStringLiteral("AlignCombo"));
    for (const AlignRow &a : kAligns)
        f.align->addItem(text(a.caption), int(a.align));
    f.align->setCurrentIndex(f.align->findData(int(t.*entry.align)));
    addLabelled(grid, row, 2, QStringLiteral("配置"), f.align);

    // The font itself is kept here; the button shows just its family and size, from which it could
    // not be rebuilt.
    f.font = t.*entry.font;
    f.fontButton = newButton(group, prefix + QStringLiteral("FontButton"), fontCaption(f.font));
    // addLabelled below replaces the button's accessible name with the label, so the description
    // is what tells a screen reader the current font.
    f.fontButton->setAccessibleDescription(f.fontButton->text());
    // The caption shows the font; the label says what the button is.
    addLabelled(grid, row + 1, 0, QStringLiteral("フォント"), f.fontButton);
    connect(f.fontButton, &QPushButton::clicked, this, [this, line] { chooseFont(line); });
}

QString PageSetupDialog::fontCaption(const QFont &font)
{
    // A font sized in pixels has a point size of -1 and is shown in px instead. Passing both texts
    // to one arg call keeps a percent sign in the family name from being taken as a place marker.
    if (font.pointSizeF() > 0)
        return QStringLiteral("%1 %2 pt").arg(font.family(), QString::number(font.pointSizeF()));
    return QStringLiteral("%1 %2 px").arg(font.family(), QString::number(font.pixelSize()));
}

// An empty function disables the button again.
void PageSetupDialog::setPrinterSetup(PrinterSetup printerSetup)
{
    m_printerSetup = std::move(printerSetup);
    m_printerSetupButton->setEnabled(bool(m_printerSetup));
}

// With an empty function, chooseFont falls back on Qt's own font dialog.
void PageSetupDialog::setFontChooser(FontChooser fontChooser)
{
    m_fontChooser = std::move(fontChooser);
}

void PageSetupDialog::chooseFont(Line line)
{
    LineFields &f = m_lines[line];
    std::optional<QFont> chosen;
    if (m_fontChooser) {
        chosen = m_fontChooser(f.font, this);
    } else {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, f.font, this);
        if (ok) chosen = font;
    }
    // No font means the choice was cancelled, and the line keeps the one it had.
    if (!chosen) return;
    f.font = *chosen;
    f.fontButton->setText(fontCaption(f.font));
    // Kept in step with the caption, as addLineFields set it for the first font.
    f.fontButton->setAccessibleDescription(f.fontButton->text());
}

// Converts the stored lengths, not the rounded ones on show: 0.75 inch becomes 1.905 centimetres,
// one digit more than the field can hold, and converting back starts from that value.
void PageSetupDialog::setUnits(PageUnits units)
{
    m_settings = m_settings.inUnits(units);
    showLengths();
}

// Puts the lengths from m_settings into the fields with the current unit's suffix and range. It
// runs at the start and after each change of unit.
void PageSetupDialog::showLengths()
{
    const double max = kMaxInches * unitsPerInch(m_settings);
    const QString suffix = u' ' + m_units->currentText();
    for (std::size_t i = 0; i < std::size(kLengths); ++i) {
        QDoubleSpinBox *spin = m_lengths[i];
        // Without this, setRange and setValue could emit valueChanged and write the rounded value
        // over the exact one.
        const QSignalBlocker blocker(spin);
        spin->setSuffix(suffix);
        spin->setRange(0, max);
        // The field holds no more than its range: neither do the settings taken from it.
        double &exact = m_settings.TextOptions.*kLengths[i].member;
        // Stored defaults may be as large as 100, so a margin of 100 inches is cut to 20 here. The
        // field's own maximum is used because the spin box rounds its range to its decimals.
        exact = std::clamp(exact, 0.0, spin->maximum());
        spin->setValue(exact);
    }
}

// Starts from m_settings, which has the current lengths and unit and passes on the sheet rules,
// for which there is no field. Everything else is read from the controls, so the result is current
// even while the dialog is open.
PageSettings PageSetupDialog::settings() const
{
    PageSettings s = m_settings;
    struct TextOptions &t = s.TextOptions;
    s.Orientation = QPageLayout::Orientation(m_orientation->checkedId());
    s.Mode = PrintMode(m_printMode->checkedId());
    s.Vertical = m_direction->checkedId() == int(true);
    // Each entry carries its SheetSize as data, so the caption is not parsed.
    s.Sheet = m_sheetSize->currentData().value<SheetSize>();
    t.PrintPageNumber = PageNumberPosition(m_pageNumberPosition->checkedId());
    for (int line = 0; line < LineCount; ++line) {
        const LineRow &entry = kLines[line];
        const LineFields &f = m_lines[line];
        t.*entry.text = f.text->text();
        t.*entry.align = LineAlign(f.align->currentData().toInt());
        // Taken from the kept font, as the button holds nothing but a caption.
        t.*entry.font = f.font;
    }
    return s;
}

// Saves what the fields show now and leaves the dialog open, so a later cancel does not undo it.
// The message appears on failure and goes away when another try succeeds.
void PageSetupDialog::storeDefaults()
{
    m_failure->setVisible(!settings().saveAsDefaults());
}

} // namespace tovi
