#pragma once

#include <QLabel>

namespace tovi {

// A panel of the status bar that a screen reader reads as what it is for and what it shows:
// its accessible name (「原稿用紙の枚数」) followed by its text (「1枚 (20×20) 1枚目 3行」) is the
// name, its text alone the value. A panel without an accessible name is read by its text,
// as any label.
class StatusPanel : public QLabel {
    Q_OBJECT
public:
    explicit StatusPanel(const QString &text = {}, QWidget *parent = nullptr);
};

// Shows text in a status panel and, when that changes what the panel says, tells a screen
// reader: a label with an accessible name of its own tells it nothing by itself.
void showPanelText(QLabel *panel, const QString &text);

} // namespace tovi
