/*
 * Makes a status panel's accessible name out of its purpose and its shown text. The constructor
 * installs a factory that wraps each panel in an adapter, which reads the label afresh on a query;
 * showPanelText() changes the text and announces the new name.
 */
#include "statuspanel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace tovi {
namespace {

class StatusPanelAccessible : public QAccessibleWidget {
public:
    explicit StatusPanelAccessible(QLabel *panel) : QAccessibleWidget(panel, QAccessible::StaticText) {}

    QLabel *panel() const { return static_cast<QLabel *>(object()); }

    // With the name 「枚数」 and the text 「1枚」 the result is 「枚数 1枚」; if either is empty, the other
    // stands alone without a space.
    QString text(QAccessible::Text t) const override
    {
        const QString shown = panel()->text();
        if (t == QAccessible::Value) return shown;
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        const QString purpose = panel()->accessibleName();
        if (purpose.isEmpty()) return shown;
        if (shown.isEmpty()) return purpose;
        return purpose + u' ' + shown;
    }
};

QAccessibleInterface *statusPanelFactory(const QString &className, QObject *object)
{
    if (object && object->isWidgetType() &&
        className == QLatin1String(StatusPanel::staticMetaObject.className()))
        return new StatusPanelAccessible(static_cast<QLabel *>(object));
    return nullptr;
}

} // namespace

StatusPanel::StatusPanel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(statusPanelFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void showPanelText(QLabel *panel, const QString &text)
{
    // Unchanged text returns early, so a reader is not made to repeat it.
    if (panel->text() == text) return;
    panel->setText(text);
    // Without an accessible name the label's own name is its text, and it says so itself.
    if (panel->accessibleName().isEmpty()) return;
    // Sent after setText(), because a reader answering the event asks for the name again and must
    // find the new text.
    QAccessibleEvent changed(panel, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

} // namespace tovi
