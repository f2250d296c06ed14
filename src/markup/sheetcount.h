#pragma once

#include "sheetlayout.h"

#include <QObject>

class QLabel;
class QMenu;

namespace tovi {

class Dialogs;
class Manuscript;
class SheetCounter;

// The manuscript count in the status bar: how many 原稿用紙 sheets the text fills and where
// the caret is on them, for a sheet size the user chooses.
// Owns: the counter, the sheet size and the strict line-start rule (kept in the settings), the
// menu that chooses them (the panel's context menu and the Options menu's submenu).
// Borrows from the frame: the manuscript, whose text is counted and whose caret is placed on
// the sheets, and the panel it writes.
class SheetCount : public QObject {
    Q_OBJECT
public:
    struct Controls {
        Manuscript *manuscript = nullptr;
        QLabel *panel = nullptr;
        QMenu *optionsMenu = nullptr; // filled with the same choices as the context menu
    };

    SheetCount(Dialogs &dialogs, const Controls &controls, QObject *parent = nullptr);

    SheetCounter *counter() const { return m_counter; }
    void setSize(SheetSize size);
    void setStrict(bool strict);

    // The panel's text for the count now: "12枚 (20×20) 3枚目 12行".
    QString panelText() const;

    static QString settingsKey();
    // What the settings hold, else 20×20 and the usual rules.
    static SheetSize savedSize();
    static SheetRules savedRules();

Q_SIGNALS:
    // The user chose another sheet size or line rule.
    void sheetChanged(SheetSize size, SheetRules rules);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillMenu(QMenu *menu);
    void chooseOtherSize();
    void update();
    void save() const;

    Dialogs &m_dialogs;
    Controls m_c;
    SheetCounter *m_counter = nullptr;
    QMenu *m_menu = nullptr;
};

} // namespace tovi
