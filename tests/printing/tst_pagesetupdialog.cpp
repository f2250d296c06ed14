// The page setup dialog: the values it shows, edits by clicks and typing taken back on OK and
// dropped on Cancel, the unit switch, the 原稿用紙 choices and the fields they switch off, the
// defaults stored with "Set &Default" and the failure to store them, the font buttons, the
// printer setup button and the named controls.
#include "base/fonts.h"
#include "base/settings.h"
#include "modaldriver.h"
#include "printing/pagesettings.h"
#include "printing/pagesetupdialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontDialog>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

// Opens a real dialog on given page settings, sends its widgets mouse, key and input method
// events, and compares what comes out as text. An Opened object finds widgets by object name and
// passes the events on. PageSettings values are flattened by describe into lines in a fixed order
// and compared with kStart, in which startWith has replaced the lines a test expects to differ.
// The tests share a storage folder that init makes anew before each data row and cleanup drops
// after it, so defaults stored by one row can't reach the next. Act says which kind of event a row
// of the editing test sends.
enum class Act { None, Type, Click, Key };

// The settings as lines "name=value"; a font as its family and point size.
QStringList describe(const PageSettings &s)
{
    // Text lines let QCOMPARE report a difference as a readable name and value. The order of the
    // lines is part of the result: it has to stay the same as in kStart, and a new setting needs a
    // line in both and in the full list of setDefaultStoresWhatIsShown_data.
    const TextOptions &t = s.TextOptions;
    const auto align = [](LineAlign a) {
        return a == LineAlign::Left ? u"left"_s : a == LineAlign::Center ? u"center"_s : u"right"_s;
    };
    // Compares just the requested family and size, so other font attributes make no difference.
    // The size is read as a floating-point number because the start fonts have sizes such as 11.25
    // and 9.75.
    const auto font = [](const QFont &f) { return f.family() + u' ' + QString::number(f.pointSizeF()); };
    // QString::number gives six significant digits and no trailing zeros, so 1.0 reads "1" and 1
    // cm in inches, 0.3937007..., reads "0.393701". Tiny binary errors from converting units back
    // and forth disappear in this rounding.
    const auto n = [](double v) { return QString::number(v); };
    return {
        u"Orientation="_s + (s.Orientation == QPageLayout::Landscape ? u"landscape"_s : u"portrait"_s),
        u"Units="_s + (s.Units == PageUnits::Centimetres ? u"cm"_s : u"in"_s),
        u"MarginLeft="_s + n(t.MarginLeft),
        u"MarginTop="_s + n(t.MarginTop),
        u"MarginRight="_s + n(t.MarginRight),
        u"MarginBottom="_s + n(t.MarginBottom),
        u"HeaderMargin="_s + n(t.HeaderMargin),
        u"FooterMargin="_s + n(t.FooterMargin),
        u"Header="_s + t.Header,
        u"Footer="_s + t.Footer,
        u"HeaderAlign="_s + align(t.HeaderAlign),
        u"FooterAlign="_s + align(t.FooterAlign),
        u"HeaderFont="_s + font(t.HeaderFont),
        u"FooterFont="_s + font(t.FooterFont),
        u"PrintPageNumber="_s + (t.PrintPageNumber == PageNumberPosition::Top    ? u"top"_s
                                 : t.PrintPageNumber == PageNumberPosition::None ? u"none"_s
                                                                                 : u"bottom"_s),
        u"PageNumAlign="_s + align(t.PageNumAlign),
        u"PageNumText="_s + t.PageNumText,
        u"PageNumFont="_s + font(t.PageNumFont),
        u"PrintMode="_s + (s.Mode == PrintMode::Sheets ? u"sheets"_s : u"pages"_s),
        u"Direction="_s + (s.Vertical ? u"vertical"_s : u"horizontal"_s),
        u"Sheet="_s + QString::number(s.Sheet.columns) + u'x' + QString::number(s.Sheet.rows),
        u"Strict="_s + (s.Rules.strict ? u"yes"_s : u"no"_s),
        u"HalfWidthPairs="_s + (s.Rules.halfWidthPairs ? u"yes"_s : u"no"_s),
    };
}

// The settings a default-built PageSettings describes, and also what loadDefaults gives from a
// fresh storage folder. Its entries stand in the order describe writes them, and the trailing
// space in the page number text counts in the comparison.
const QStringList kStart = {
    u"Orientation=portrait"_s,
    u"Units=in"_s,
    u"MarginLeft=1"_s,
    u"MarginTop=1"_s,
    u"MarginRight=1"_s,
    u"MarginBottom=1"_s,
    u"HeaderMargin=0.5"_s,
    u"FooterMargin=0.75"_s,
    u"Header="_s,
    u"Footer="_s,
    u"HeaderAlign=center"_s,
    u"FooterAlign=center"_s,
    u"HeaderFont=ＭＳ Ｐゴシック 11.25"_s,
    u"FooterFont=ＭＳ Ｐゴシック 11.25"_s,
    u"PrintPageNumber=bottom"_s,
    u"PageNumAlign=right"_s,
    u"PageNumText=%d Page "_s,
    u"PageNumFont=ＭＳ Ｐゴシック 9.75"_s,
    u"PrintMode=pages"_s,
    u"Direction=vertical"_s,
    u"Sheet=20x20"_s,
    u"Strict=no"_s,
    u"HalfWidthPairs=yes"_s,
};

// The start values with some lines replaced, each by its name.
QStringList startWith(const QStringList &changed)
{
    // Works on a copy, so kStart stays the same for the rows that follow. A name that is not in
    // the list replaces nothing and gives no warning; the comparison then runs against the plain
    // start value.
    QStringList lines = kStart;
    for (const QString &c : changed) {
        // The name is taken with its equals sign, so "Header=" does not also hit
        // "HeaderMargin=0.5" or "HeaderAlign=center". Each entry must hold an equals sign: without
        // one the name would be empty, every line would start with it, and the whole list would be
        // overwritten.
        const QString name = c.left(c.indexOf(u'=') + 1);
        for (QString &line : lines)
            if (line.startsWith(name)) line = c;
    }
    return lines;
}

// What a field shows: a length with its unit, a chosen item, a text, a radio's state.
QString shown(QWidget *w)
{
    // The text of a spin box includes its suffix, so a margin of 1 reads "1.00 インチ" and the unit
    // is checked together with the number.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) return spin->text();
    if (auto *combo = qobject_cast<QComboBox *>(w)) return combo->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(w)) return edit->text();
    // Has to come before the QAbstractButton case: a radio button is one too, and would otherwise
    // give its caption instead of its state.
    if (auto *radio = qobject_cast<QRadioButton *>(w))
        return radio->isChecked() ? u"checked"_s : u"unchecked"_s;
    // Gives the caption with its accelerator mark, as in "Set &Default". The font buttons show the
    // chosen font here.
    if (auto *button = qobject_cast<QAbstractButton *>(w)) return button->text();
    // Also the answer for a null widget, since qobject_cast passes null through. A field that was
    // not found thus fails the comparison instead of crashing the test.
    return u"?"_s;
}

// A dialog opened the way its caller opens it, and driven as the user does.
struct Opened {
    // Owned by value, so the dialog is destroyed at the end of the test's scope even when a failed
    // check returns early.
    PageSetupDialog dialog;
    explicit Opened(const PageSettings &settings = {}) : dialog(settings)
    {
        // Unlike exec, open returns at once, so the test itself can go on sending events and needs
        // no nested event loop.
        dialog.open();
        // Waits until the window is on screen, because the tests check visibility and send mouse
        // and key events. A timeout only prints a warning and the test goes on.
        if (!QTest::qWaitForWindowExposed(&dialog)) qWarning("dialog not exposed");
    }
    // Searches the dialog's whole widget tree, so a field is found inside its group box too. An
    // unknown name gives a warning and null; type, click and key use the result without checking
    // it, so they need a name that exists.
    QWidget *field(const QString &name) const
    {
        auto *w = dialog.findChild<QWidget *>(name);
        if (!w) qWarning("no field %s", qPrintable(name));
        return w;
    }
    // Replaces a field's text by typing; what is not on the keyboard comes from the input method.
    void type(const QString &name, const QString &text) const
    {
        QWidget *w = field(name);
        // Select all, then delete, so the text replaces the old value instead of being added to
        // it. With an empty text the field is just cleared, which is how the row "page number text
        // emptied" works.
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Backspace);
        // One character beyond ASCII sends the whole text through the input method: "%d ページ"
        // arrives as a single commit, its "%d" included, while "Draft 2" is typed key by key.
        bool keyboard = true;
        for (QChar c : text)
            keyboard = keyboard && c.unicode() < 0x80;
        if (keyboard) {
            // Typing key by key matters for the lengths: the spin box judges the text after each
            // key, which is what the rows with a refused digit test.
            QTest::keyClicks(w, text);
        } else {
            // Key events from QTest stand for characters of a plain keyboard, so Japanese text is
            // committed as an input method would do it.
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(w, &commit);
        }
    }
    void click(const QString &name) const
    {
        QWidget *w = field(name);
        // On the radio's mark: the button is wider than its caption.
        const QPoint at = qobject_cast<QRadioButton *>(w) ? QPoint(6, w->height() / 2) : w->rect().center();
        // The point is in the widget's own coordinates. A disabled widget ignores the click
        // without an error, and the rows for switched-off fields count on that: they click and
        // then expect unchanged values.
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
    }
    // Used mostly on closed combo boxes, where Home, End, Up and Down change the chosen item
    // without opening the list. The expected results therefore depend on the order of the items.
    void key(const QString &name, Qt::Key key) const { QTest::keyClick(field(name), key); }
};

// A lambda called on the spot lets the font be const although its size needs a setter. describe
// gives it as "ＭＳ 明朝 12", and a font button as "ＭＳ 明朝 12 pt".
const QFont kMincho12 = [] {
    QFont f(u"ＭＳ 明朝"_s);
    f.setPointSizeF(12);
    return f;
}();

} // namespace

// Lets values of the enum travel through Qt Test's data tables, from addColumn to QFETCH. The
// macro specialises a template of Qt's, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Act)
Q_DECLARE_METATYPE(tovi::PageUnits)
Q_DECLARE_METATYPE(tovi::PrintMode)

class tst_PageSetupDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first test and so before the first dialog is built. The expected texts
    // still carry the ＭＳ names, because QFont::family gives the family asked for and not the one
    // found for it.
    void initTestCase() { installJapaneseFontSubstitutes(); }
    // Qt Test calls this before each data row, not just before each test function, so rows that
    // store defaults stay independent of each other.
    void init()
    {
        // Destroys any directory left from before and makes a new, empty one. This has to come
        // before the storage folder is set, since its path is only known then.
        m_dir.emplace();
        Settings::setStorageFolder(m_dir->path());
    }
    // Runs after a failed row as well. The settings are turned away from the temporary folder
    // before that folder is deleted, so they never point at a directory that is gone.
    void cleanup()
    {
        Settings::setStorageFolder({});
        m_dir.reset();
    }

    // Qt Test pairs a table with its test by the suffix _data and runs the test once for each row.
    // Renaming a test without its table would leave the test without its rows.
    void startValuesAreShown_data();
    void startValuesAreShown();
    void givenSheetFieldsAreShown_data();
    void givenSheetFieldsAreShown();
    void editsComeBackAfterOk_data();
    void editsComeBackAfterOk();
    void cancelLeavesTheCallersValues_data();
    void cancelLeavesTheCallersValues();
    void unitSwitchConvertsEveryLength_data();
    void unitSwitchConvertsEveryLength();
    void printFormSwitchesFields_data();
    void printFormSwitchesFields();
    void setDefaultStoresWhatIsShown_data();
    void setDefaultStoresWhatIsShown();
    void storedValuesOutOfReason_data();
    void storedValuesOutOfReason();
    void failureToStoreIsToldInTheDialog();
    void fontButtonsUseTheChooser_data();
    void fontButtonsUseTheChooser();
    void withoutChooserTheFontDialogOpens();
    void printerSetupButton_data();
    void printerSetupButton();
    void controlsAreNamedAndGrouped();

private:
    // Optional, because a QTemporaryDir makes its directory when constructed: init can build a new
    // one for each row, and cleanup can delete it at a chosen moment.
    std::optional<QTemporaryDir> m_dir;
};

void tst_PageSetupDialog::startValuesAreShown_data()
{
    // The values streamed into a row have to follow the order and the exact types of these
    // columns, which is why the strings below are QString literals and not plain char ones.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");

    QTest::newRow("unit") << u"UnitsCombo"_s << u"インチ"_s;
    QTest::newRow("portrait") << u"PortraitButton"_s << u"checked"_s;
    QTest::newRow("not landscape") << u"LandscapeButton"_s << u"unchecked"_s;
    // Lengths are shown with two decimals and the unit, so the 0.5 of kStart appears below as
    // 0.50.
    QTest::newRow("left margin") << u"MarginLeftEdit"_s << u"1.00 インチ"_s;
    QTest::newRow("top margin") << u"MarginTopEdit"_s << u"1.00 インチ"_s;
    QTest::newRow("right margin") << u"MarginRightEdit"_s << u"1.00 インチ"_s;
    QTest::newRow("bottom margin") << u"MarginBottomEdit"_s << u"1.00 インチ"_s;
    QTest::newRow("header margin") << u"HeaderMarginEdit"_s << u"0.50 インチ"_s;
    QTest::newRow("footer margin") << u"FooterMarginEdit"_s << u"0.75 インチ"_s;
    QTest::newRow("page number at the bottom") << u"PageNumBottomButton"_s << u"checked"_s;
    QTest::newRow("page number not at the top") << u"PageNumTopButton"_s << u"unchecked"_s;
    QTest::newRow("page number printed") << u"PageNumNoneButton"_s << u"unchecked"_s;
    QTest::newRow("page number right") << u"PageNumAlignCombo"_s << u"右"_s;
    QTest::newRow("page number text") << u"PageNumTextEdit"_s << u"%d Page "_s;
    QTest::newRow("page number font") << u"PageNumFontButton"_s << u"ＭＳ Ｐゴシック 9.75 pt"_s;
    QTest::newRow("header text") << u"HeaderTextEdit"_s << QString();
    QTest::newRow("header centred") << u"HeaderAlignCombo"_s << u"中央"_s;
    QTest::newRow("header font") << u"HeaderFontButton"_s << u"ＭＳ Ｐゴシック 11.25 pt"_s;
    QTest::newRow("footer text") << u"FooterTextEdit"_s << QString();
    QTest::newRow("footer centred") << u"FooterAlignCombo"_s << u"中央"_s;
    QTest::newRow("footer font") << u"FooterFontButton"_s << u"ＭＳ Ｐゴシック 11.25 pt"_s;
    QTest::newRow("pages") << u"PagesModeButton"_s << u"checked"_s;
    QTest::newRow("not sheets") << u"SheetsModeButton"_s << u"unchecked"_s;
    QTest::newRow("縦書き") << u"VerticalButton"_s << u"checked"_s;
    QTest::newRow("not 横書き") << u"HorizontalButton"_s << u"unchecked"_s;
    // The caption reads characters in a line × lines, then their product: 20 × 20 = 400.
    QTest::newRow("sheet size") << u"SheetSizeCombo"_s << u"20×20（400字詰め）"_s;
}

void tst_PageSetupDialog::startValuesAreShown()
{
    QFETCH(QString, field);
    QFETCH(QString, text);

    // No settings are passed, so the dialog shows a default-built PageSettings, the same values
    // kStart lists as text.
    Opened o;
    QWidget *w = o.field(field);
    QVERIFY(w);
    // True only when the parents are shown too. Being switched off does not count against it: the
    // direction buttons and the size list are disabled in this pages mode and still have to be
    // visible.
    QVERIFY(w->isVisible());
    QCOMPARE(shown(w), text);
}

void tst_PageSetupDialog::givenSheetFieldsAreShown_data()
{
    QTest::addColumn<PrintMode>("mode");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    // PagesModeButton, SheetsModeButton, VerticalButton, HorizontalButton, SheetSizeCombo
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("sizes");

    // The three sizes offered for any settings, in list order. The order matters beyond this test,
    // since others reach 20×10 with the Down key and 40×30 with End.
    const QStringList usual = {u"20×20（400字詰め）"_s, u"20×10（200字詰め）"_s, u"40×30（1200字詰め）"_s};
    QTest::newRow("sheets, 縦書き, 20×20")
        << PrintMode::Sheets << true << 20 << 20
        << QStringList{u"unchecked"_s, u"checked"_s, u"checked"_s, u"unchecked"_s, u"20×20（400字詰め）"_s}
        << usual;
    // Direction and size have to be shown even in pages mode, where their fields are switched off.
    QTest::newRow("pages, 横書き, 20×10")
        << PrintMode::Pages << false << 10 << 20
        << QStringList{u"checked"_s, u"unchecked"_s, u"unchecked"_s, u"checked"_s, u"20×10（200字詰め）"_s}
        << usual;
    // Rows come before columns in this table but after them in the caption, so 30 and 40 read
    // "40×30". An uneven size shows a swap of the two, which 20×20 would hide.
    QTest::newRow("40×30 is 30 lines of 40")
        << PrintMode::Sheets << false << 30 << 40
        << QStringList{u"unchecked"_s, u"checked"_s, u"unchecked"_s, u"checked"_s, u"40×30（1200字詰め）"_s}
        << usual;
    // 25 columns by 8 rows is not among the usual sizes, so the list gets it as a fourth item at
    // its end and selects it.
    QTest::newRow("a size of one's own is a further item")
        << PrintMode::Sheets << true << 8 << 25
        << QStringList{u"unchecked"_s, u"checked"_s, u"checked"_s, u"unchecked"_s, u"25×8（200字詰め）"_s}
        << usual + QStringList{u"25×8（200字詰め）"_s};
    // Both sizes hold 200 characters, so a match by product alone would choose the wrong item.
    // Columns and rows have to agree one by one; as they don't, 10×20 is added as an item of its
    // own.
    QTest::newRow("10×20 is not 20×10")
        << PrintMode::Pages << true << 20 << 10
        << QStringList{u"checked"_s, u"unchecked"_s, u"checked"_s, u"unchecked"_s, u"10×20（200字詰め）"_s}
        << usual + QStringList{u"10×20（200字詰め）"_s};
}

// What the fields show, and the same settings back on OK, the line rules passed through untouched.
void tst_PageSetupDialog::givenSheetFieldsAreShown()
{
    QFETCH(PrintMode, mode);
    QFETCH(bool, vertical);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, sizes);

    PageSettings given;
    given.Mode = mode;
    given.Vertical = vertical;
    // The initialiser takes the rows first, the reverse of the order in captions and in describe.
    given.Sheet = {rows, columns};
    // Both rules are the opposite of the start values. The dialog has no field for them, so if it
    // built new settings instead of carrying the given ones along, the check at the end would find
    // the start values.
    given.Rules = {true, false};
    Opened o(given);
    QStringList shownNow;
    // The same order as the strings in the table's "fields" column, because the two lists are
    // compared as wholes.
    for (const QString &f : {u"PagesModeButton"_s, u"SheetsModeButton"_s, u"VerticalButton"_s,
                             u"HorizontalButton"_s, u"SheetSizeCombo"_s})
        shownNow << shown(o.field(f));
    QCOMPARE(shownNow, fields);
    auto *combo = qobject_cast<QComboBox *>(o.field(u"SheetSizeCombo"_s));
    QVERIFY(combo);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    // Compares the complete list, so a superfluous item fails as well as a missing one.
    QCOMPARE(items, sizes);

    o.click(u"OKButton"_s);
    // The settings are read after the dialog has closed, as a caller would do it. Starting from
    // kStart also proves that fields not named here did not move.
    QCOMPARE(describe(o.dialog.settings()),
             startWith({u"PrintMode="_s + (mode == PrintMode::Sheets ? u"sheets"_s : u"pages"_s),
                        u"Direction="_s + (vertical ? u"vertical"_s : u"horizontal"_s),
                        u"Sheet="_s + QString::number(columns) + u'x' + QString::number(rows),
                        u"Strict=yes"_s, u"HalfWidthPairs=no"_s}));
}

void tst_PageSetupDialog::editsComeBackAfterOk_data()
{
    QTest::addColumn<PrintMode>("given");
    QTest::addColumn<QString>("field");
    QTest::addColumn<Act>("act");
    QTest::addColumn<QString>("typed");
    // The key travels as an int, so the table needs no metatype for Qt::Key, and is cast back
    // where it is sent. Rows that send no key put 0 here.
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("changed");

    QTest::newRow("nothing edited") << PrintMode::Pages << QString() << Act::None << QString() << 0
                                    << QStringList();
    QTest::newRow("left margin") << PrintMode::Pages << u"MarginLeftEdit"_s << Act::Type << u"2.5"_s << 0
                                 << QStringList{u"MarginLeft=2.5"_s};
    QTest::newRow("top margin") << PrintMode::Pages << u"MarginTopEdit"_s << Act::Type << u"0.25"_s << 0
                                << QStringList{u"MarginTop=0.25"_s};
    QTest::newRow("right margin") << PrintMode::Pages << u"MarginRightEdit"_s << Act::Type << u"3"_s << 0
                                  << QStringList{u"MarginRight=3"_s};
    QTest::newRow("bottom margin") << PrintMode::Pages << u"MarginBottomEdit"_s << Act::Type << u"1.75"_s << 0
                                   << QStringList{u"MarginBottom=1.75"_s};
    QTest::newRow("header margin") << PrintMode::Pages << u"HeaderMarginEdit"_s << Act::Type << u"0.3"_s << 0
                                   << QStringList{u"HeaderMargin=0.3"_s};
    QTest::newRow("footer margin") << PrintMode::Pages << u"FooterMarginEdit"_s << Act::Type << u"0.6"_s << 0
                                   << QStringList{u"FooterMargin=0.6"_s};
    QTest::newRow("no margin at all") << PrintMode::Pages << u"MarginTopEdit"_s << Act::Type << u"0"_s << 0
                                      << QStringList{u"MarginTop=0"_s};
    // 20 is the top of the range in inches and must itself be accepted.
    QTest::newRow("20 inches at most") << PrintMode::Pages << u"MarginRightEdit"_s << Act::Type << u"20"_s
                                       << 0 << QStringList{u"MarginRight=20"_s};
    // The field takes two decimals, so the last 5 of "1.255" is refused as it is typed and 1.25
    // stays. The value is cut and not rounded to 1.26.
    QTest::newRow("a third digit is not taken") << PrintMode::Pages << u"MarginLeftEdit"_s << Act::Type
                                                << u"1.255"_s << 0 << QStringList{u"MarginLeft=1.25"_s};
    // The 2 is accepted, but 25 would lie above the maximum of 20, so the second key has no effect
    // and the field keeps 2. It does not jump to 20.
    QTest::newRow("25 inches is refused at its 5") << PrintMode::Pages << u"MarginLeftEdit"_s << Act::Type
                                                   << u"25"_s << 0 << QStringList{u"MarginLeft=2"_s};
    QTest::newRow("landscape") << PrintMode::Pages << u"LandscapeButton"_s << Act::Click << QString() << 0
                               << QStringList{u"Orientation=landscape"_s};
    QTest::newRow("page number at the top") << PrintMode::Pages << u"PageNumTopButton"_s << Act::Click
                                            << QString() << 0 << QStringList{u"PrintPageNumber=top"_s};
    QTest::newRow("no page number") << PrintMode::Pages << u"PageNumNoneButton"_s << Act::Click << QString()
                                    << 0 << QStringList{u"PrintPageNumber=none"_s};
    QTest::newRow("page number left") << PrintMode::Pages << u"PageNumAlignCombo"_s << Act::Key << QString()
                                      << int(Qt::Key_Home) << QStringList{u"PageNumAlign=left"_s};
    // One step up from the start value, right, gives centre. Together with the Home row above this
    // fixes the item order as left, centre, right.
    QTest::newRow("page number centred")
        << PrintMode::Pages << u"PageNumAlignCombo"_s << Act::Key << QString() << int(Qt::Key_Up)
        << QStringList{u"PageNumAlign=center"_s};
    QTest::newRow("page number text") << PrintMode::Pages << u"PageNumTextEdit"_s << Act::Type << u"- %d -"_s
                                      << 0 << QStringList{u"PageNumText=- %d -"_s};
    QTest::newRow("page number text in Japanese")
        << PrintMode::Pages << u"PageNumTextEdit"_s << Act::Type << u"%d ページ"_s << 0
        << QStringList{u"PageNumText=%d ページ"_s};
    QTest::newRow("page number text emptied") << PrintMode::Pages << u"PageNumTextEdit"_s << Act::Type
                                              << QString() << 0 << QStringList{u"PageNumText="_s};
    QTest::newRow("header text") << PrintMode::Pages << u"HeaderTextEdit"_s << Act::Type << u"第一章"_s << 0
                                 << QStringList{u"Header=第一章"_s};
    QTest::newRow("header right") << PrintMode::Pages << u"HeaderAlignCombo"_s << Act::Key << QString()
                                  << int(Qt::Key_End) << QStringList{u"HeaderAlign=right"_s};
    QTest::newRow("footer text") << PrintMode::Pages << u"FooterTextEdit"_s << Act::Type << u"Draft 2"_s << 0
                                 << QStringList{u"Footer=Draft 2"_s};
    QTest::newRow("footer left") << PrintMode::Pages << u"FooterAlignCombo"_s << Act::Key << QString()
                                 << int(Qt::Key_Home) << QStringList{u"FooterAlign=left"_s};
    // Switching the unit keeps the real lengths, so the six numbers are multiplied by 2.54: 1
    // becomes 2.54, 0.5 becomes 1.27 and 0.75 becomes 1.905. The last keeps its third decimal
    // although the field shows two.
    QTest::newRow("centimetres") << PrintMode::Pages << u"UnitsCombo"_s << Act::Key << QString()
                                 << int(Qt::Key_End)
                                 << QStringList{u"Units=cm"_s,          u"MarginLeft=2.54"_s,
                                                u"MarginTop=2.54"_s,    u"MarginRight=2.54"_s,
                                                u"MarginBottom=2.54"_s, u"HeaderMargin=1.27"_s,
                                                u"FooterMargin=1.905"_s};
    QTest::newRow("原稿用紙") << PrintMode::Pages << u"SheetsModeButton"_s << Act::Click << QString() << 0
                              << QStringList{u"PrintMode=sheets"_s};
    // Nothing is listed as changed because the lines are measured against kStart, which is already
    // in pages mode, and not against the settings the dialog was given.
    QTest::newRow("back to pages") << PrintMode::Sheets << u"PagesModeButton"_s << Act::Click << QString()
                                   << 0 << QStringList();
    QTest::newRow("横書き") << PrintMode::Sheets << u"HorizontalButton"_s << Act::Click << QString() << 0
                            << QStringList{u"PrintMode=sheets"_s, u"Direction=horizontal"_s};
    // In pages mode the direction buttons are switched off, so the click must leave the direction
    // vertical.
    QTest::newRow("横書き is not taken for pages")
        << PrintMode::Pages << u"HorizontalButton"_s << Act::Click << QString() << 0 << QStringList();
    QTest::newRow("20×10") << PrintMode::Sheets << u"SheetSizeCombo"_s << Act::Key << QString()
                           << int(Qt::Key_Down) << QStringList{u"PrintMode=sheets"_s, u"Sheet=20x10"_s};
    QTest::newRow("40×30") << PrintMode::Sheets << u"SheetSizeCombo"_s << Act::Key << QString()
                           << int(Qt::Key_End) << QStringList{u"PrintMode=sheets"_s, u"Sheet=40x30"_s};
    // The size list is off in pages mode, so End must not move it to 40×30.
    QTest::newRow("no size is chosen for pages") << PrintMode::Pages << u"SheetSizeCombo"_s << Act::Key
                                                 << QString() << int(Qt::Key_End) << QStringList();
    // The reverse case: for sheets the header field is off, and the keys sent to it must leave the
    // header as it was.
    QTest::newRow("no header is typed for sheets") << PrintMode::Sheets << u"HeaderTextEdit"_s << Act::Type
                                                   << u"Draft"_s << 0 << QStringList{u"PrintMode=sheets"_s};
}

void tst_PageSetupDialog::editsComeBackAfterOk()
{
    QFETCH(PrintMode, given);
    QFETCH(QString, field);
    QFETCH(Act, act);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QStringList, changed);

    PageSettings start;
    start.Mode = given;
    // The row's mode has to be in the settings before the dialog opens, since it decides which
    // fields accept the event that follows.
    Opened o(start);
    switch (act) {
    case Act::None:
        break;
    case Act::Type:
        o.type(field, typed);
        break;
    case Act::Click:
        o.click(field);
        break;
    case Act::Key:
        o.key(field, Qt::Key(key));
        break;
    }
    o.click(u"OKButton"_s);
    // Checks both the result code and that the window has gone, as a dialog could set one without
    // the other.
    QCOMPARE(o.dialog.result(), int(QDialog::Accepted));
    QVERIFY(!o.dialog.isVisible());
    QCOMPARE(describe(o.dialog.settings()), startWith(changed));
}

void tst_PageSetupDialog::cancelLeavesTheCallersValues_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("キャンセル button") << u"button"_s;
    QTest::newRow("Escape key") << u"escape"_s;
    QTest::newRow("window closed") << u"close"_s;
}

void tst_PageSetupDialog::cancelLeavesTheCallersValues()
{
    QFETCH(QString, how);

    PageSettings callers; // the caller's own copy, replaced only when the dialog was accepted
    Opened o(callers);
    // The edits follow an order the fields need: the header is typed before 原稿用紙 is clicked, since
    // that switches the header off, and direction and size are set after it, since it switches
    // them on.
    o.type(u"MarginLeftEdit"_s, u"3"_s);
    o.click(u"LandscapeButton"_s);
    o.type(u"HeaderTextEdit"_s, u"題名"_s);
    o.click(u"SheetsModeButton"_s);
    o.click(u"HorizontalButton"_s);
    o.key(u"SheetSizeCombo"_s, Qt::Key_End);
    const QStringList edited =
        startWith({u"Orientation=landscape"_s, u"MarginLeft=3"_s, u"Header=題名"_s, u"PrintMode=sheets"_s,
                   u"Direction=horizontal"_s, u"Sheet=40x30"_s});
    // Proves that the edits reached the dialog before it is dismissed. Without this, the final
    // check would also pass if no event had arrived. The header typed earlier is still reported
    // although its field is now off.
    QCOMPARE(describe(o.dialog.settings()), edited);
    // Three ways out that have to end the same: the button, the Escape key sent to the dialog
    // itself, and closing the window, which QDialog treats as a rejection.
    if (how == u"button")
        o.click(u"CancelButton"_s);
    else if (how == u"escape")
        QTest::keyClick(&o.dialog, Qt::Key_Escape);
    else
        QVERIFY(o.dialog.close());
    QVERIFY(!o.dialog.isVisible());
    QCOMPARE(o.dialog.result(), int(QDialog::Rejected));
    // Spells out the contract with a caller: the dialog works on its own copy, and settings() is
    // taken over only after Accepted. Here the copy has to stay as it was.
    if (o.dialog.result() == QDialog::Accepted) callers = o.dialog.settings();
    QCOMPARE(describe(callers), kStart);
}

void tst_PageSetupDialog::unitSwitchConvertsEveryLength_data()
{
    QTest::addColumn<PageUnits>("from");
    QTest::addColumn<QList<double>>("lengths"); // left, top, right, bottom, header, footer
    QTest::addColumn<QStringList>("shownAfter");
    QTest::addColumn<QStringList>("settingsAfter");
    QTest::addColumn<QString>("maximum");
    QTest::addColumn<QStringList>("shownBack");

    // The footer margin of 20 in is the top of the range, so 50.80 cm shows that the range is
    // converted along with the values. With a range still ending at 20, this length and the 25.4
    // cm before it would be cut.
    QTest::newRow("1 in is 2.54 cm") << PageUnits::Inches << QList<double>{1, 2, 0.5, 3, 10, 20}
                                     << QStringList{u"2.54 センチ"_s, u"5.08 センチ"_s,  u"1.27 センチ"_s,
                                                    u"7.62 センチ"_s, u"25.40 センチ"_s, u"50.80 センチ"_s}
                                     << QStringList{u"MarginLeft=2.54"_s,   u"MarginTop=5.08"_s,
                                                    u"MarginRight=1.27"_s,  u"MarginBottom=7.62"_s,
                                                    u"HeaderMargin=25.4"_s, u"FooterMargin=50.8"_s}
                                     << u"50.80 センチ"_s
                                     << QStringList{u"1.00 インチ"_s, u"2.00 インチ"_s,  u"0.50 インチ"_s,
                                                    u"3.00 インチ"_s, u"10.00 インチ"_s, u"20.00 インチ"_s};
    // The same lengths the other way round. Now the range has to shrink from 50.8 to 20 without
    // cutting the largest value.
    QTest::newRow("2.54 cm is 1 in") << PageUnits::Centimetres
                                     << QList<double>{2.54, 5.08, 1.27, 7.62, 25.4, 50.8}
                                     << QStringList{u"1.00 インチ"_s, u"2.00 インチ"_s,  u"0.50 インチ"_s,
                                                    u"3.00 インチ"_s, u"10.00 インチ"_s, u"20.00 インチ"_s}
                                     << QStringList{u"MarginLeft=1"_s,    u"MarginTop=2"_s,
                                                    u"MarginRight=0.5"_s, u"MarginBottom=3"_s,
                                                    u"HeaderMargin=10"_s, u"FooterMargin=20"_s}
                                     << u"20.00 インチ"_s
                                     << QStringList{u"2.54 センチ"_s, u"5.08 センチ"_s,  u"1.27 センチ"_s,
                                                    u"7.62 センチ"_s, u"25.40 センチ"_s, u"50.80 センチ"_s};
    // Shown rounded, kept exact: back in centimetres it is 1 again, not 0.99.
    QTest::newRow("1 cm shows as 0.39 in and comes back as 1 cm")
        << PageUnits::Centimetres << QList<double>{1, 1, 1, 1, 1, 1} << QStringList(6, u"0.39 インチ"_s)
        << QStringList{u"MarginLeft=0.393701"_s,   u"MarginTop=0.393701"_s,    u"MarginRight=0.393701"_s,
                       u"MarginBottom=0.393701"_s, u"HeaderMargin=0.393701"_s, u"FooterMargin=0.393701"_s}
        << u"20.00 インチ"_s << QStringList(6, u"1.00 センチ"_s);
}

void tst_PageSetupDialog::unitSwitchConvertsEveryLength()
{
    QFETCH(PageUnits, from);
    QFETCH(QList<double>, lengths);
    QFETCH(QStringList, shownAfter);
    QFETCH(QStringList, settingsAfter);
    QFETCH(QString, maximum);
    QFETCH(QStringList, shownBack);

    // The order of the "lengths" column, of the members below and of the margin lines in describe.
    // Values are matched by position, so the four have to stay in step.
    const QStringList fields = {u"MarginLeftEdit"_s,   u"MarginTopEdit"_s,    u"MarginRightEdit"_s,
                                u"MarginBottomEdit"_s, u"HeaderMarginEdit"_s, u"FooterMarginEdit"_s};
    PageSettings start;
    start.Units = from;
    TextOptions &t = start.TextOptions;
    // Pointers into start, which let the loop fill six separate members. They have to be written
    // through before the dialog is built from start.
    double *members[] = {&t.MarginLeft,   &t.MarginTop,    &t.MarginRight,
                         &t.MarginBottom, &t.HeaderMargin, &t.FooterMargin};
    for (int i = 0; i < 6; ++i)
        *members[i] = lengths[i];

    Opened o(start);
    // Inches come first in the list and centimetres last, so End always means centimetres and Home
    // inches, whichever unit the row starts from.
    const Qt::Key toOther = from == PageUnits::Inches ? Qt::Key_End : Qt::Key_Home;
    const Qt::Key toFirst = from == PageUnits::Inches ? Qt::Key_Home : Qt::Key_End;
    o.key(u"UnitsCombo"_s, toOther);
    QStringList shownNow, lengthLines;
    for (const QString &f : fields)
        shownNow << shown(o.field(f));
    QCOMPARE(shownNow, shownAfter);
    const QStringList all = describe(o.dialog.settings());
    // Picks exactly the six lengths out of the description, as no other setting's line contains
    // "Margin". These are the values settings() gives, with more digits than the fields show.
    for (const QString &line : all)
        if (line.contains(u"Margin"_s)) lengthLines << line;
    QCOMPARE(lengthLines, settingsAfter);

    // Typing past the converted top of the range is clipped there.
    auto *spin = qobject_cast<QDoubleSpinBox *>(o.field(u"MarginLeftEdit"_s));
    QVERIFY(spin);
    // Formats the maximum with the field's own decimals and suffix, so the top of the range is
    // compared in the form the user would see: 50.80 センチ or 20.00 インチ.
    QCOMPARE(spin->textFromValue(spin->maximum()) + spin->suffix(), maximum);

    // No field is edited between the two switches, so each length has to return to its first text.
    // A conversion from the displayed 0.39 in would give 0.39 × 2.54 = 0.9906, shown as 0.99
    // instead of 1.00.
    o.key(u"UnitsCombo"_s, toFirst);
    shownNow.clear();
    for (const QString &f : fields)
        shownNow << shown(o.field(f));
    QCOMPARE(shownNow, shownBack);
}

void tst_PageSetupDialog::printFormSwitchesFields_data()
{
    QTest::addColumn<PrintMode>("given");
    QTest::addColumn<QString>("click");
    QTest::addColumn<bool>("sheets"); // the fields of 原稿用紙 on, those of pages off

    QTest::newRow("pages given") << PrintMode::Pages << QString() << false;
    QTest::newRow("原稿用紙 given") << PrintMode::Sheets << QString() << true;
    QTest::newRow("原稿用紙 clicked") << PrintMode::Pages << u"SheetsModeButton"_s << true;
    QTest::newRow("ページ clicked") << PrintMode::Sheets << u"PagesModeButton"_s << false;
    // Clicking the radio button that is already chosen leaves it chosen, and must not turn the
    // fields over.
    QTest::newRow("原稿用紙 clicked again") << PrintMode::Sheets << u"SheetsModeButton"_s << true;
}

void tst_PageSetupDialog::printFormSwitchesFields()
{
    QFETCH(PrintMode, given);
    QFETCH(QString, click);
    QFETCH(bool, sheets);

    PageSettings start;
    start.Mode = given;
    Opened o(start);
    // The two "given" rows click nothing and so test the state set when the dialog opens; the
    // others test the reaction to a click.
    if (!click.isEmpty()) o.click(click);
    auto *combo = o.field(u"SheetSizeCombo"_s);
    const QList<QLabel *> labels = o.dialog.findChildren<QLabel *>();
    // The label is found through its buddy, the widget its accelerator leads to, so the test also
    // fails when the caption is not tied to the size list.
    const auto label =
        std::find_if(labels.begin(), labels.end(), [&](QLabel *l) { return l->buddy() == combo; });
    QVERIFY(label != labels.end());
    QCOMPARE((*label)->text(), u"大きさ"_s);

    QStringList states;
    // Records the state as text instead of checking it at once, so one comparison at the end
    // covers all the fields by name. isEnabled is also false when a parent, such as the group box,
    // is switched off.
    const auto state = [&](const QString &name, QWidget *w) {
        states << name + (w->isEnabled() ? u"=on"_s : u"=off"_s);
    };
    const QString sheetFields[] = {u"VerticalButton"_s, u"HorizontalButton"_s, u"SheetSizeCombo"_s};
    // The page number, header and footer groups; the sheet prints a number and name of its own.
    const QString pageFields[] = {u"PageNumBottomButton"_s, u"PageNumTopButton"_s,  u"PageNumNoneButton"_s,
                                  u"PageNumTextEdit"_s,     u"PageNumAlignCombo"_s, u"PageNumFontButton"_s,
                                  u"HeaderTextEdit"_s,      u"HeaderAlignCombo"_s,  u"HeaderFontButton"_s,
                                  u"FooterTextEdit"_s,      u"FooterAlignCombo"_s,  u"FooterFontButton"_s};
    // The grid fits inside the margins, on a sheet of either orientation.
    const QString alwaysFields[] = {u"PagesModeButton"_s,  u"SheetsModeButton"_s, u"UnitsCombo"_s,
                                    u"PortraitButton"_s,   u"LandscapeButton"_s,  u"MarginLeftEdit"_s,
                                    u"MarginTopEdit"_s,    u"MarginRightEdit"_s,  u"MarginBottomEdit"_s,
                                    u"HeaderMarginEdit"_s, u"FooterMarginEdit"_s, u"SetDefaultButton"_s,
                                    u"OKButton"_s,         u"CancelButton"_s};
    // Filled in step with states: both lists get an entry in the same order for each field.
    QStringList expected;
    for (const QString &f : sheetFields) {
        state(f, o.field(f));
        expected << f + (sheets ? u"=on"_s : u"=off"_s);
    }
    // The caption has to go grey together with its list.
    state(u"大きさ"_s, *label);
    expected << (sheets ? u"大きさ=on"_s : u"大きさ=off"_s);
    for (const QString &f : pageFields) {
        state(f, o.field(f));
        expected << f + (sheets ? u"=off"_s : u"=on"_s);
    }
    for (const QString &f : alwaysFields) {
        state(f, o.field(f));
        expected << f + u"=on"_s;
    }
    QCOMPARE(states, expected);
}

void tst_PageSetupDialog::setDefaultStoresWhatIsShown_data()
{
    QTest::addColumn<bool>("setDefault");
    QTest::addColumn<QString>("closeWith");
    QTest::addColumn<QStringList>("defaults");

    // Written out in full because so many lines differ from kStart. MarginLeft is the 3 typed
    // after the switch to centimetres, while the other margins are converted start values: 1 in to
    // 2.54 and 0.5 in to 1.27.
    const QStringList edited = {
        u"Orientation=landscape"_s,
        u"Units=cm"_s,
        u"MarginLeft=3"_s,
        u"MarginTop=2.54"_s,
        u"MarginRight=2.54"_s,
        u"MarginBottom=2.54"_s,
        u"HeaderMargin=1.27"_s,
        u"FooterMargin=1.905"_s,
        u"Header=題名"_s,
        u"Footer="_s,
        u"HeaderAlign=center"_s,
        u"FooterAlign=left"_s,
        u"HeaderFont=ＭＳ 明朝 12"_s,
        u"FooterFont=ＭＳ Ｐゴシック 11.25"_s,
        u"PrintPageNumber=none"_s,
        u"PageNumAlign=right"_s,
        u"PageNumText=%d Page "_s,
        u"PageNumFont=ＭＳ Ｐゴシック 9.75"_s,
        u"PrintMode=sheets"_s,
        u"Direction=horizontal"_s,
        u"Sheet=20x20"_s, // the 原稿用紙 count keeps the size: 40×30 is not stored here
        u"Strict=no"_s,
        u"HalfWidthPairs=yes"_s,
    };
    // Cancel drops the edits for the caller but does not take back what "Set &Default" has already
    // stored.
    QTest::newRow("Set Default, then Cancel") << true << u"CancelButton"_s << edited;
    QTest::newRow("Set Default, then OK") << true << u"OKButton"_s << edited;
    // OK hands the values to the caller alone; the stored defaults are still the start values.
    QTest::newRow("OK alone stores nothing") << false << u"OKButton"_s << kStart;
}

void tst_PageSetupDialog::setDefaultStoresWhatIsShown()
{
    QFETCH(bool, setDefault);
    QFETCH(QString, closeWith);
    QFETCH(QStringList, defaults);

    {
        // The inner block destroys the dialog before the defaults are read, so the comparison sees
        // what was stored and nothing the dialog still holds.
        Opened o;
        // Stands in for the font dialog, which would otherwise open and wait for a user. It
        // answers with the same font whatever it is asked.
        o.dialog.setFontChooser([](const QFont &, QWidget *) { return std::optional<QFont>(kMincho12); });
        o.click(u"LandscapeButton"_s);
        // The unit is switched before the margin is typed, so 3 means 3 cm. In the other order it
        // would be converted to 7.62.
        o.key(u"UnitsCombo"_s, Qt::Key_End);
        o.type(u"MarginLeftEdit"_s, u"3"_s);
        o.type(u"HeaderTextEdit"_s, u"題名"_s);
        o.click(u"HeaderFontButton"_s);
        o.key(u"FooterAlignCombo"_s, Qt::Key_Home);
        // Like the header edits above, this has to come before the click on 原稿用紙, which switches
        // the page number, header and footer fields off.
        o.click(u"PageNumNoneButton"_s);
        o.click(u"SheetsModeButton"_s);
        o.click(u"HorizontalButton"_s);
        o.key(u"SheetSizeCombo"_s, Qt::Key_End);
        if (setDefault) {
            o.click(u"SetDefaultButton"_s);
            QVERIFY(o.dialog.isVisible());
            // isHidden asks whether the label itself is hidden, which means no failure was
            // reported for this store.
            QVERIFY(o.field(u"FailureLabel"_s)->isHidden());
        }
        o.click(closeWith);
        QVERIFY(!o.dialog.isVisible());
    }
    QCOMPARE(describe(PageSettings::loadDefaults()), defaults);
}

void tst_PageSetupDialog::storedValuesOutOfReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("setting");

    // A text that is no number gives the start value of that length, not zero.
    QTest::newRow("letters") << u"MarginLeft"_s << u"abc"_s << u"MarginLeftEdit"_s << u"1.00 インチ"_s
                             << u"MarginLeft=1"_s;
    QTest::newRow("negative") << u"MarginTop"_s << u"-3"_s << u"MarginTopEdit"_s << u"1.00 インチ"_s
                              << u"MarginTop=1"_s;
    QTest::newRow("empty") << u"MarginRight"_s << QString() << u"MarginRightEdit"_s << u"1.00 インチ"_s
                           << u"MarginRight=1"_s;
    // Numbers are stored with a decimal point whatever the locale, so "0,7" is not read as 0.7 or
    // as 0 but replaced by the start value 0.5.
    QTest::newRow("decimal comma") << u"HeaderMargin"_s << u"0,7"_s << u"HeaderMarginEdit"_s
                                   << u"0.50 インチ"_s << u"HeaderMargin=0.5"_s;
    // Far too large a length falls back to the start value 1 and is not cut down to the field's
    // maximum, in contrast to the next row.
    QTest::newRow("no sheet is that large")
        << u"MarginBottom"_s << u"150"_s << u"MarginBottomEdit"_s << u"1.00 インチ"_s << u"MarginBottom=1"_s;
    // 50 is not replaced by the start value 0.5. It ends at 20, the top of the field's range in
    // inches, and settings() then reports that 20 as well.
    QTest::newRow("50 in stops at the field's 20")
        << u"HeaderMargin"_s << u"50"_s << u"HeaderMarginEdit"_s << u"20.00 インチ"_s << u"HeaderMargin=20"_s;
    // Shows that stored values are really read: the rows that expect a start value would also pass
    // if loading ignored the store.
    QTest::newRow("a sound value is taken") << u"FooterMargin"_s << u"2.5"_s << u"FooterMarginEdit"_s
                                            << u"2.50 インチ"_s << u"FooterMargin=2.5"_s;
    QTest::newRow("sheets") << u"PrintMode"_s << u"sheets"_s << u"SheetsModeButton"_s << u"checked"_s
                            << u"PrintMode=sheets"_s;
    QTest::newRow("a print form not known is pages")
        << u"PrintMode"_s << u"grid"_s << u"PagesModeButton"_s << u"checked"_s << u"PrintMode=pages"_s;
    QTest::newRow("horizontal") << u"Direction"_s << u"horizontal"_s << u"HorizontalButton"_s << u"checked"_s
                                << u"Direction=horizontal"_s;
    QTest::newRow("a direction not known is vertical")
        << u"Direction"_s << u"diagonal"_s << u"VerticalButton"_s << u"checked"_s << u"Direction=vertical"_s;
}

void tst_PageSetupDialog::storedValuesOutOfReason()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, setting);

    // Stores a complete, sound set first, so the single value overwritten below is the only one
    // out of the ordinary.
    QVERIFY(PageSettings().saveAsDefaults());
    {
        // The block ends the life of this Settings object before the defaults are loaded. Writing
        // through it bypasses the dialog, which would not let such values in.
        Settings key(PageSettings::settingsKey());
        key.setValue(name, stored);
        // Writes the value out and confirms that it worked; without this a failed write would look
        // like a value that was correctly refused.
        QVERIFY(key.sync());
    }
    Opened o(PageSettings::loadDefaults());
    QCOMPARE(shown(o.field(field)), text);
    // No OK is clicked: settings() gives the present values of an open dialog, with the bad value
    // already replaced.
    QCOMPARE(describe(o.dialog.settings()), startWith({setting}));
}

void tst_PageSetupDialog::failureToStoreIsToldInTheDialog()
{
    // A regular file where the settings folder should be: no write can succeed, also for root.
    const QString notAFolder = m_dir->filePath(u"config"_s);
    // Opening for writing creates the file, and closing it leaves it empty on disk. Its mere
    // existence under this name is what prevents a folder there.
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Overrides the folder set by init, for this test only, as cleanup resets it. It precedes the
    // dialog so that the dialog's store goes to the blocked place.
    Settings::setStorageFolder(notAFolder);

    Opened o;
    auto *label = qobject_cast<QLabel *>(o.field(u"FailureLabel"_s));
    QVERIFY(label);
    // The label exists from the start but stays hidden, so its later appearance can only come from
    // the failed store.
    QVERIFY(label->isHidden());
    o.click(u"SetDefaultButton"_s);
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), u"設定を保存できません"_s);
    QCOMPARE(QApplication::activeModalWidget(), &o.dialog); // told in the dialog, no box
    QVERIFY(o.dialog.isVisible());

    // Once storing works again the text goes.
    Settings::setStorageFolder(m_dir->filePath(u"good"_s));
    // The same dialog tries again, which shows that a failure neither closes it nor disables the
    // button, and that a successful store clears the message.
    o.click(u"SetDefaultButton"_s);
    QVERIFY(label->isHidden());
    // The test never made the folder "good" itself, so storing has to create it along with the
    // file.
    QVERIFY(QFile::exists(m_dir->filePath(u"good/tovi.ini"_s)));
}

void tst_PageSetupDialog::fontButtonsUseTheChooser_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("choose"); // false: the chooser is cancelled
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("setting");

    QTest::newRow("page number") << u"PageNumFontButton"_s << true << u"ＭＳ Ｐゴシック 9.75"_s
                                 << u"ＭＳ 明朝 12 pt"_s << u"PageNumFont=ＭＳ 明朝 12"_s;
    QTest::newRow("header") << u"HeaderFontButton"_s << true << u"ＭＳ Ｐゴシック 11.25"_s
                            << u"ＭＳ 明朝 12 pt"_s << u"HeaderFont=ＭＳ 明朝 12"_s;
    QTest::newRow("footer") << u"FooterFontButton"_s << true << u"ＭＳ Ｐゴシック 11.25"_s
                            << u"ＭＳ 明朝 12 pt"_s << u"FooterFont=ＭＳ 明朝 12"_s;
    // The chooser is still asked, but the caption and the setting have to stay at the old font.
    QTest::newRow("cancelled keeps the font")
        << u"FooterFontButton"_s << false << u"ＭＳ Ｐゴシック 11.25"_s << u"ＭＳ Ｐゴシック 11.25 pt"_s
        << u"FooterFont=ＭＳ Ｐゴシック 11.25"_s;
}

void tst_PageSetupDialog::fontButtonsUseTheChooser()
{
    QFETCH(QString, button);
    QFETCH(bool, choose);
    QFETCH(QString, current);
    QFETCH(QString, caption);
    QFETCH(QString, setting);

    Opened o;
    QStringList asked;
    QWidget *parent = nullptr;
    // Notes what it is called with before answering. An empty optional stands for a chooser that
    // the user cancelled.
    o.dialog.setFontChooser([&](const QFont &f, QWidget *p) -> std::optional<QFont> {
        asked << f.family() + u' ' + QString::number(f.pointSizeF());
        parent = p;
        if (!choose) return std::nullopt;
        return kMincho12;
    });
    o.click(button);
    // One entry exactly: the chooser ran once and was given the font of the clicked button, 9.75
    // pt for the page number and 11.25 pt for the other two.
    QCOMPARE(asked, QStringList{current});
    // The parent has to be the dialog, so that a chooser window can be placed over it and be modal
    // to it.
    QCOMPARE(parent, &o.dialog);
    auto *b = qobject_cast<QPushButton *>(o.field(button));
    QCOMPARE(b->text(), caption);
    // The accessible name says what the button is for and stays the same, while the description
    // follows the caption and tells which font is chosen.
    QCOMPARE(b->accessibleName(), u"フォント"_s);
    QCOMPARE(b->accessibleDescription(), caption);
    o.click(u"OKButton"_s);
    QCOMPARE(describe(o.dialog.settings()), startWith({setting}));
}

// The standard font dialog, driven from inside its own loop and closed by the driver if stuck.
void tst_PageSetupDialog::withoutChooserTheFontDialogOpens()
{
    Opened o;
    tovi::testing::ModalDriver driver;
    // Registered before the click, because the click does not return until the font dialog has
    // been closed; nothing after it could still drive that dialog.
    driver.onNextModal<QFontDialog>([](QFontDialog *d) {
        QFont f(u"IPAGothic"_s);
        f.setPointSizeF(14);
        // The font has to be set before accept, which makes the dialog's current font its chosen
        // one.
        d->setCurrentFont(f);
        d->accept();
        return QString();
    });
    o.click(u"HeaderFontButton"_s);
    // Checked before the caption, so that trouble with the font dialog is reported as such and not
    // as a wrong font name.
    QCOMPARE(driver.failure(), QString());
    QCOMPARE(shown(o.field(u"HeaderFontButton"_s)), u"IPAGothic 14 pt"_s);
}

void tst_PageSetupDialog::printerSetupButton_data()
{
    QTest::addColumn<bool>("given");
    QTest::newRow("none given: disabled") << false;
    QTest::newRow("given: called with the dialog") << true;
}

void tst_PageSetupDialog::printerSetupButton()
{
    QFETCH(bool, given);

    Opened o;
    QList<QWidget *> calls;
    // Without a callback the button has nothing to call and stays disabled; setting one while the
    // dialog is already open has to enable it.
    if (given) o.dialog.setPrinterSetup([&calls](QWidget *parent) { calls << parent; });
    QWidget *button = o.field(u"PrinterSetupButton"_s);
    QCOMPARE(button->isEnabled(), given);
    o.click(u"PrinterSetupButton"_s);
    // Exactly one call, with the dialog as parent, or none at all, since the click on the disabled
    // button is ignored.
    QCOMPARE(calls, given ? QList<QWidget *>{&o.dialog} : QList<QWidget *>{});
    QVERIFY(o.dialog.isVisible());
}

void tst_PageSetupDialog::controlsAreNamedAndGrouped()
{
    Opened o;
    QCOMPARE(o.dialog.objectName(), u"PageSetupForm"_s);
    QCOMPARE(o.dialog.windowTitle(), u"ページ設定"_s);
    QVERIFY(o.dialog.layout());

    QStringList groups;
    // The groups come in the order of the dialog's child list, and the comparison below is in that
    // order too, so moving a group in the construction changes the result.
    for (QGroupBox *g : o.dialog.findChildren<QGroupBox *>()) {
        // Controls placed without a layout would not follow a change of font size or window size.
        QVERIFY2(g->layout(), qPrintable(g->title()));
        groups << g->title();
    }
    QCOMPARE(groups, (QStringList{u"用紙"_s, u"余白"_s, u"原稿用紙"_s, u"ページ番号"_s, u"ヘッダー"_s,
                                  u"フッター"_s}));
    auto *sheet = o.dialog.findChild<QGroupBox *>(u"SheetGroup"_s);
    QVERIFY(sheet);
    QCOMPARE(sheet->title(), u"原稿用紙"_s);
    QStringList sheetLabels;
    for (QLabel *l : sheet->findChildren<QLabel *>())
        sheetLabels << l->text();
    QCOMPARE(sheetLabels, (QStringList{u"印刷の形式"_s, u"大きさ"_s}));
    auto *sizes = qobject_cast<QComboBox *>(o.field(u"SheetSizeCombo"_s));
    QVERIFY(sizes);
    // Sizes can only be chosen, not typed, so a size outside the list enters just through the
    // settings given to the dialog.
    QVERIFY(!sizes->isEditable());

    // objectName=group/accessible name, every control
    QStringList found;
    // Walks the widgets actually present instead of a list of names, so a control added without an
    // entry below makes the test fail.
    for (QWidget *c : o.dialog.findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(c) || qobject_cast<QAbstractSpinBox *>(c) ||
                             qobject_cast<QComboBox *>(c) || qobject_cast<QLineEdit *>(c);
        // A spin box holds a line edit of its own, which would appear here as a nameless extra
        // control. Such inner parts are skipped by looking at their parent.
        if (!control || qobject_cast<QAbstractSpinBox *>(c->parentWidget())) continue;
        QVERIFY2(c->isVisible(), qPrintable(c->objectName()));
        // Looks at the direct parent only, so a control wrapped in another widget inside its group
        // would lose the group's title. The three buttons outside the groups have no title before
        // their name.
        auto *group = qobject_cast<QGroupBox *>(c->parentWidget());
        found << c->objectName() + u'=' + (group ? group->title() + u'/' : QString()) + c->accessibleName();
    }
    // Both lists are sorted, so the order in which controls were created does not matter here,
    // unlike that of the groups above.
    found.sort();
    QStringList named = {
        u"UnitsCombo=用紙/単位"_s,
        u"PortraitButton=用紙/縦"_s,
        u"LandscapeButton=用紙/横"_s,
        u"PrinterSetupButton=用紙/プリンタの設定"_s,
        u"MarginLeftEdit=余白/左"_s,
        u"MarginTopEdit=余白/上"_s,
        u"MarginRightEdit=余白/右"_s,
        u"MarginBottomEdit=余白/下"_s,
        u"HeaderMarginEdit=余白/ヘッダー"_s,
        u"FooterMarginEdit=余白/フッター"_s,
        u"PageNumBottomButton=ページ番号/下"_s,
        u"PageNumTopButton=ページ番号/上"_s,
        u"PageNumNoneButton=ページ番号/印刷しない"_s,
        u"PageNumTextEdit=ページ番号/テキスト"_s,
        u"PageNumAlignCombo=ページ番号/配置"_s,
        u"PageNumFontButton=ページ番号/フォント"_s,
        u"HeaderTextEdit=ヘッダー/テキスト"_s,
        u"HeaderAlignCombo=ヘッダー/配置"_s,
        u"HeaderFontButton=ヘッダー/フォント"_s,
        u"FooterTextEdit=フッター/テキスト"_s,
        u"FooterAlignCombo=フッター/配置"_s,
        u"FooterFontButton=フッター/フォント"_s,
        u"PagesModeButton=原稿用紙/ページ"_s,
        u"SheetsModeButton=原稿用紙/原稿用紙"_s,
        u"VerticalButton=原稿用紙/縦書き"_s,
        u"HorizontalButton=原稿用紙/横書き"_s,
        u"SheetSizeCombo=原稿用紙/大きさ"_s,
        u"SetDefaultButton=Set Default"_s,
        u"OKButton=OK"_s,
        u"CancelButton=キャンセル"_s,
    };
    named.sort();
    QCOMPARE(found, named);

    // The captions as they stand, the accelerator included.
    QCOMPARE(shown(o.field(u"SetDefaultButton"_s)), u"Set &Default"_s);
    // The caption ends in dots, while the accessible name in the list above leaves them out.
    QCOMPARE(shown(o.field(u"PrinterSetupButton"_s)), u"プリンタの設定..."_s);
    QCOMPARE(shown(o.field(u"CancelButton"_s)), u"キャンセル"_s);
}

// Supplies main with an application object and runs the private slots as tests. The moc output is
// included after it because a class with Q_OBJECT is defined in a source file here and not in a
// header.
QTEST_MAIN(tst_PageSetupDialog)
#include "tst_pagesetupdialog.moc"
