#pragma once

#include "instruction.h"

#include <QFrame>
#include <functional>

class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace tovi {

class Editor;

// The typesetting panel Panel1 and its composer: the six instruction fields with their
// labels, Button1 that empties the typeface field, Edit2MoveBtn that puts the instruction
// into the document in red, and the typeface catalogue PopupMenu3 as the typeface field's
// context menu.
// Owns: every control on the panel and the field values, which last the whole run; the
// archive box GroupBox1 with its name field and two buttons, whose handlers live elsewhere.
// Borrows from the frame: the editor, which the composer writes into, and the handler
// registry, through which the two buttons run.
class TypesettingPanel : public QFrame {
    Q_OBJECT
public:
    // run: how a button reaches its handler, by name.
    TypesettingPanel(Editor *editor, const std::function<void(const QString &)> &run, QWidget *parent = nullptr);

    InstructionFields fields() const;
    QLineEdit *typefaceField() const { return m_typeface; }
    QMenu *catalogue() const { return m_catalogue; }
    QGroupBox *archiveGroup() const { return m_archiveGroup; }
    QLineEdit *archiveEdit() const { return m_archiveEdit; }

    void Edit2MoveBtnClick();
    void Button1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Editor *m_editor;
    QLineEdit *m_typeface = nullptr;
    QMenu *m_catalogue = nullptr;
    QGroupBox *m_archiveGroup = nullptr;
    QLineEdit *m_archiveEdit = nullptr;
    QPushButton *m_compose = nullptr; // Edit2MoveBtn
};

} // namespace tovi
