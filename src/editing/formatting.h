#pragma once

#include <QObject>
#include <QStringList>
#include <span>

class QAbstractButton;
class QChar;
class QComboBox;
class QLineEdit;

namespace tovi {

class ColorBox;
class Dialogs;
class Editor;
enum class FontStyle : unsigned;
class Ruler;
class UpDown;

// Character and paragraph formatting of the selection, and its mirror in the toolbar, the
// format bar and the ruler.
// Owns: what the formatting controls do — the three style toggles, the alignment and indent
// buttons, FontName, FontSize with UpDown1, both colour boxes, the ruler's handles and the
// four whole-text font commands; the events of those controls reach its handlers through
// the error guard. It keeps no formatting of its own: that lives in the editor.
// Borrows from the frame: the editor and every one of those controls, which the frame builds
// and lays out.
class Formatting : public QObject {
    Q_OBJECT
public:
    struct Controls {
        Editor *editor = nullptr;
        QAbstractButton *boldButton = nullptr;
        QAbstractButton *italicButton = nullptr;
        QAbstractButton *underlineButton = nullptr;
        QComboBox *fontName = nullptr;
        QLineEdit *fontSize = nullptr;
        UpDown *upDown = nullptr;            // UpDown1
        ColorBox *textColor = nullptr;       // ColorLookupComboBox1
        ColorBox *backgroundColor = nullptr; // ColorLookupComboBox2
        Ruler *ruler = nullptr;
    };

    Formatting(Dialogs &dialogs, const Controls &controls, QObject *parent = nullptr);

    void SelectionChange();
    void BoldButtonClick();
    void ItalicButtonClick();
    void UnderlineButtonClick();
    void LeftAlignClick();
    void CenterAlignClick();
    void RightAlignClick();
    void FontNameChange();
    void UpDown1Click();
    // Enter only: the number typed becomes UpDown1's position and the key is swallowed
    // (key set to a null QChar); the text's size is left to the arrows.
    void FontSizeKeyPress(QChar &key);
    void ColorLookupComboBox1Change();
    void ColorLookupComboBox2Change();
    void rulerIndentChange(int IndentID);
    void RindentButtonClick();
    void LindentButtonClick();
    void MSP6Click();
    void MSP7Click();
    void MSPG6Click();
    void MSPG7Click();

    // What FontName lists: the families of the installed fonts by their names alone, each
    // once, and the usual Japanese names the font substitutes stand in for; sorted.
    static QStringList typefaceNames();

    // The handlers the command tables name, for the frame to register.
    struct Handler {
        const char *name;
        void (Formatting::*member)();
    };
    static std::span<const Handler> handlers();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toggleStyle(QAbstractButton *button, FontStyle style);
    void restyleWholeText(int points, const QString &fontName);

    Dialogs &m_dialogs;
    Controls m_c;
    bool m_applying = false; // a handler here is changing the text's formatting
};

} // namespace tovi
