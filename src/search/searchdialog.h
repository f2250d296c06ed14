#pragma once

#include "richtext/editor.h"

#include <QDialog>

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QPushButton;

namespace tovi {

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

    // Shows the dialog, or brings it to the front when it is shown already.
    void present();

    // The longest prefix of text that fits in kMaxWordBytes, cut between characters.
    static QString limitWord(const QString &text);

Q_SIGNALS:
    void findNext();
    void replace();
    void replaceAll();

private:
    QLineEdit *addWord(QGridLayout *grid, int row, const QString &name, const char16_t *caption);

    Kind m_kind;
    QLineEdit *m_findEdit = nullptr;
    QLineEdit *m_replaceEdit = nullptr;
    QCheckBox *m_wholeWord = nullptr;
    QCheckBox *m_matchCase = nullptr;
};

} // namespace tovi
