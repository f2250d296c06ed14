#pragma once

#include "manuscriptcheck.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tovi {

// The 入稿チェック side panel: the findings of a check as a list (種類, 場所, 内容, 対処), their
// count, 再チェック and the rules dialog. It shows what it is given and asks for the rest by
// signals; the check itself is checkManuscript's.
// Owns: its list, label, buttons and the rules dialog. Borrows nothing; the frame connects
// recheckRequested to a check and selectRequested to the views' selection.
class CheckPanel : public QWidget {
    Q_OBJECT
public:
    explicit CheckPanel(QWidget *parent = nullptr);

    void setFindings(const QList<CheckFinding> &findings);
    const QList<CheckFinding> &findings() const { return m_findings; }
    // Where a document position falls on the 原稿用紙 sheets: (sheet, line), 1-based. Unset or
    // empty: the place is given by paragraph and character alone.
    void setSheetPlace(std::function<std::optional<std::pair<int, int>>(int position)> place);

    QTreeWidget *list() const { return m_list; }
    QLabel *countLabel() const { return m_count; }
    QPushButton *recheckButton() const { return m_recheck; }
    QPushButton *rulesButton() const { return m_rules; }
    QPushButton *replaceButton() const { return m_replace; }
    QPushButton *ignoreButton() const { return m_ignore; }

    void openRules(); // the rules dialog, without blocking; OK saves and asks for a check

Q_SIGNALS:
    void recheckRequested();
    void selectRequested(int position, int length);
    // 置換 on a finding that offers a replacement: put `replacement` over [position, position + length).
    void replaceRequested(int position, int length, const QString &replacement);
    // 無視 on a finding.
    void ignoreRequested(const CheckFinding &finding);

private:
    void fill();

    QList<CheckFinding> m_findings;
    std::function<std::optional<std::pair<int, int>>(int)> m_place;
    QTreeWidget *m_list = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_recheck = nullptr;
    QPushButton *m_replace = nullptr;
    QPushButton *m_ignore = nullptr;
    QPushButton *m_rules = nullptr;
};

} // namespace tovi
