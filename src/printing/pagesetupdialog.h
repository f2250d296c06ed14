#pragma once

#include "printing/pagesettings.h"

#include <QDialog>
#include <QFont>
#include <QList>
#include <array>
#include <functional>
#include <optional>

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tovi {

// The page setup dialog of printing: edits a copy of the page settings that it was given;
// the caller takes settings() when the dialog was accepted. "Set &Default" stores what the
// fields hold as the defaults and tells a failure in the dialog itself.
//
// Lengths keep their exact value until the user edits them, so that switching the unit back
// and forth moves no margin by the rounding of the two decimals shown.
//
// The sheet size is shown and handed back, not stored with the defaults: it belongs to the
// 原稿用紙 count, which gives it in and takes it back. While 原稿用紙 is chosen the header,
// footer and page number are off, since a sheet prints its own number and file name.
class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    using FontChooser = std::function<std::optional<QFont>(const QFont &current, QWidget *parent)>;
    using PrinterSetup = std::function<void(QWidget *parent)>;

    explicit PageSetupDialog(const PageSettings &settings, QWidget *parent = nullptr);

    PageSettings settings() const;

    // Runs inside the dialog's event loop: anything that may throw comes wrapped in the guard.
    // Empty: the printer setup button is disabled.
    void setPrinterSetup(PrinterSetup printerSetup);
    // Empty restores the standard font dialog.
    void setFontChooser(FontChooser fontChooser);

    // The text of a font button: family and size.
    static QString fontCaption(const QFont &font);

private:
    // A header, footer or page-number line: its text, alignment and font.
    struct LineFields {
        QLineEdit *text = nullptr;
        QComboBox *align = nullptr;
        QPushButton *fontButton = nullptr;
        QFont font;
    };
    enum Line { PageNumberLine, HeaderLine, FooterLine, LineCount };

    QGroupBox *newSheetGroup(const PageSettings &settings);
    void addLineFields(Line line, QGridLayout *grid, int row);
    void showPrintMode();
    void chooseFont(Line line);
    void setUnits(PageUnits units);
    void showLengths();
    void storeDefaults();

    PageSettings m_settings; // the lengths exactly, and whatever the fields do not show
    QComboBox *m_units = nullptr;
    QButtonGroup *m_orientation = nullptr;
    QButtonGroup *m_pageNumberPosition = nullptr;
    QButtonGroup *m_printMode = nullptr;
    QButtonGroup *m_direction = nullptr;
    QComboBox *m_sheetSize = nullptr;
    QList<QWidget *> m_sheetFields;                    // enabled only for 原稿用紙
    std::array<QGroupBox *, LineCount> m_lineGroups{}; // enabled only for pages
    std::array<QDoubleSpinBox *, 6> m_lengths{};
    std::array<LineFields, LineCount> m_lines;
    QPushButton *m_printerSetupButton = nullptr;
    QLabel *m_failure = nullptr;
    PrinterSetup m_printerSetup;
    FontChooser m_fontChooser;
};

} // namespace tovi
