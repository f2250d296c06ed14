#pragma once

#include "foldersearch.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tovi {

// The modeless 「フォルダ内を検索」 dialog: the folder, the choice of its subfolders, the list
// of what a search found and the count. It only shows and asks: its 検索 button asks the
// caller for a search (searchRequested), the caller runs it with its own matcher and hands
// the result to showResult, and activating a hit asks the caller to open that place
// (openRequested). Closing only hides it, so that the last result is there again.
class FolderSearchDialog : public QDialog {
    Q_OBJECT
public:
    // The roles under which a row keeps its place; the 内容 column also keeps the match's
    // place in its text under MarkStartRole and MarkLengthRole.
    enum Role { PathRole = Qt::UserRole + 1, LineRole, ColumnRole, LengthRole, MarkStartRole, MarkLengthRole };
    enum Column { FileColumn, LineColumn, TextColumn };

    explicit FolderSearchDialog(QWidget *parent = nullptr);

    QString folder() const { return m_folder; }
    // A new folder drops the list of the last one.
    void setFolder(const QString &folder);
    bool subfolders() const;
    void setSubfolders(bool on);

    // Fills the list (the hits, then the files that could not be read) and the count.
    void showResult(const FolderSearch &result);
    void clearResult();
    QString statusText() const;

    // Shows the dialog, or brings it to the front when it is shown already.
    void present();

Q_SIGNALS:
    void searchRequested(bool subfolders);
    // line and column 1-based, column and length in characters (code points).
    void openRequested(const QString &path, int line, int column, int length);

private:
    void activate(QTreeWidgetItem *item);
    void setStatus(const QString &text);
    QString shownName(const QString &path) const;

    QString m_folder;
    QLineEdit *m_folderEdit = nullptr;
    QCheckBox *m_subfolders = nullptr;
    QPushButton *m_search = nullptr;
    QTreeWidget *m_results = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace tovi
