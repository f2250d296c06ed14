#pragma once

#include <QFrame>
#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QTableView;
class QTimer;

namespace tovi {

class InstructionList;
class InstructionRows;

// The side panel 指定一覧: every instruction and grid of the manuscript in order, with its
// kind, its line, its text and what it stands before, and how many there are. Double click or
// Enter on a row asks for its text to be selected. The rows follow the list a moment after it
// changes, so that typing never waits for them; only the rows that changed are replaced.
// Owns: the table, its rows and the count.
// Borrows: the list, which must outlive the panel, and the sheet place when one is set.
class InstructionPanel : public QFrame {
    Q_OBJECT
public:
    explicit InstructionPanel(InstructionList *list, QWidget *parent = nullptr);
    ~InstructionPanel() override;

    // The 原稿用紙 sheet and its line (both from 1) of a document position; with one set the
    // line column shows "2 枚目 5 行" instead of the paragraph.
    using SheetPlace = std::function<std::optional<std::pair<int, int>>(int position)>;
    void setSheetPlace(SheetPlace place);

    // Brings the rows up to the list now rather than after the pause.
    void refresh();

    QTableView *view() const { return m_view; }
    QLabel *countLabel() const { return m_count; }

    // The pause between a change of the list and the rows following it.
    static constexpr int kRefreshMs = 150;

Q_SIGNALS:
    // Document position and length of the row's instruction or grid.
    void selectRequested(int position, int length);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void requestCurrent(); // the current row's place, asked for
    void showCount();

    InstructionList *m_list;
    InstructionRows *m_rows = nullptr;
    QTableView *m_view = nullptr;
    QLabel *m_count = nullptr;
    QTimer *m_timer = nullptr;
};

} // namespace tovi
