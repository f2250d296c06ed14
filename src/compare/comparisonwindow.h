#pragma once

#include "compare/comparison.h"

#include <QMainWindow>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QTextDocument;
class QTextEdit;
class QTreeWidget;

namespace tovi {

// The newer text with the changes marked, as an editor reads a 赤字照合: what was put in in red
// and underlined, what was taken out struck through in red where it stood, text whose colour,
// weight or size changed under a dotted line; the list of changes beside it, F8 and Shift+F8 to
// step through them, the count in the status line, the options, the marked text to print or to
// PDF. It is read-only; 新しい版を編集する asks for the newer version to go into the editor.
// Owns: the two versions' copies, the marked document and its controls. Borrows nothing.
class ComparisonWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ComparisonWindow(QWidget *parent = nullptr);
    ~ComparisonWindow() override;

    // Compares copies of the two documents, named as the window shows them; textOnly leaves
    // formatting out (rich text against plain text), and says so.
    void compare(const QTextDocument &older, const QString &olderName, const QTextDocument &newer,
                 const QString &newerName, bool textOnly = false);

    const Comparison &comparison() const { return m_comparison; }
    CompareOptions options() const;
    QTextDocument *marked() const;
    QTextEdit *view() const { return m_view; }
    QTreeWidget *changeList() const { return m_list; }
    QString statusText() const;
    // The change shown (from 0), −1 for none.
    int currentChange() const;

    void nextChange();
    void previousChange();
    // The marked text as PDF at path; false when the file cannot be written.
    bool writePdf(const QString &path) const;

Q_SIGNALS:
    // 新しい版を編集する was chosen.
    void takeNewerRequested();

private:
    void recompare();
    void rebuild();
    void showChange(int index);
    void printPreview();

    std::unique_ptr<QTextDocument> m_older, m_newer, m_marked;
    QString m_olderName, m_newerName;
    bool m_textOnly = false;
    Comparison m_comparison;
    QList<int> m_markedStarts; // where each change starts in the marked document
    QTextEdit *m_view = nullptr;
    QTreeWidget *m_list = nullptr;
    QLabel *m_names = nullptr;
    QCheckBox *m_ignoreBlanks = nullptr, *m_ignoreWidth = nullptr, *m_ignoreLineBreaks = nullptr;
};

// The newer document with the changes marked in it, and where each change begins in it.
std::unique_ptr<QTextDocument> markedDocument(const QTextDocument &newer, const Comparison &comparison,
                                              QList<int> *starts = nullptr);

} // namespace tovi
