#pragma once

#include "richtext/editor.h"

#include <QDialog>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tovi {

// The options beyond the two given ones, every one off at first: a pattern in place of a word,
// width- and kana-blind matching, going on from the top at the end, and the selection alone.
struct SearchExtras {
    bool pattern = false;
    bool widthBlind = false;
    bool kanaBlind = false;
    bool wrap = false;
    bool inSelection = false;
    bool any() const { return pattern || widthBlind || kanaBlind || wrap || inSelection; }
    bool operator==(const SearchExtras &) const = default;
};

// The modeless find or replace dialog: the words and the two options, handed over by its
// buttons. Closing only hides it, so that its texts and its place on the screen are there
// again the next time it is shown. Each word holds at most 255 code page 932 bytes.
class SearchDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Find, Replace };
    static constexpr int kMaxWordBytes = 255;

    explicit SearchDialog(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QString findText() const;
    void setFindText(const QString &text);
    QString replaceText() const; // empty for the find dialog
    void setReplaceText(const QString &text);
    FindOptions options() const;
    void setOptions(FindOptions options);
    SearchExtras extras() const;
    void setExtras(const SearchExtras &extras);
    // A line under the words that says what is wrong with the pattern; empty hides it.
    void setProblem(const QString &text);
    QString problem() const;

    // Shows the dialog, or brings it to the front when it is shown already.
    void present();

    // The longest prefix of text that fits in kMaxWordBytes, cut between characters.
    static QString limitWord(const QString &text);

Q_SIGNALS:
    void findNext();
    void replace();
    void replaceAll();
    void highlightAll();
    // The pattern or the pattern option changed: whoever checks patterns may say so.
    void patternChanged();

private:
    QLineEdit *addWord(QGridLayout *grid, int row, const QString &name, const char16_t *caption);
    // The ticked options kept in the settings, one key per dialog.
    QString settingsKey() const;
    void loadExtras();
    void saveExtras() const;

    Kind m_kind;
    QLineEdit *m_findEdit = nullptr;
    QLineEdit *m_replaceEdit = nullptr;
    QCheckBox *m_wholeWord = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QCheckBox *m_pattern = nullptr;
    QCheckBox *m_widthBlind = nullptr;
    QCheckBox *m_kanaBlind = nullptr;
    QCheckBox *m_wrap = nullptr;
    QCheckBox *m_inSelection = nullptr;
    QLabel *m_problem = nullptr;
};

} // namespace tovi
