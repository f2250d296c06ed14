/*
 * Keeps a status panel showing how many manuscript sheets the text fills and which sheet and line
 * the caret is on, and lets the user choose the sheet size and the strict rule. The SheetCounter
 * holds the current size and rules; the menus change them through setSize() and setStrict(), which
 * save, redraw and then announce them. Changes of the count, caret moves, and resizing or showing
 * the panel all lead back to update().
 */
#include "sheetcount.h"

#include "base/dialogs.h"
#include "base/error.h"
#include "base/guard.h"
#include "base/settings.h"
#include "base/statuspanel.h"
#include "richtext/manuscript.h"
#include "sheetcounter.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>

namespace tovi {
namespace {

} // namespace

QString SheetCount::settingsKey()
{
    return QStringLiteral("Software\\tovi\\Sheet\\");
}

SheetSize SheetCount::savedSize()
{
    const Settings key(settingsKey());
    bool okRows = false, okColumns = false;
    const int rows = key.string(QStringLiteral("Rows")).toInt(&okRows);
    const int columns = key.string(QStringLiteral("Columns")).toInt(&okColumns);
    // One bad value discards both: Rows 20 with Columns 0 gives the default size, as does a
    // missing or non-numeric entry. The limits match those in chooseOtherSize().
    if (okRows && okColumns && rows >= 1 && rows <= 200 && columns >= 1 && columns <= 200) return {rows, columns};
    return {};
}

SheetRules SheetCount::savedRules()
{
    SheetRules rules;
    // Anything but exactly "1", a missing entry included, reads as not strict.
    rules.strict = Settings(settingsKey()).string(QStringLiteral("Strict")) == u"1";
    return rules;
}

SheetCount::SheetCount(Dialogs &dialogs, const Controls &controls, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_c(controls)
{
    // The saved values go in before changed() is connected, so loading them does not reach
    // update() while the menu is still to be built.
    m_counter = new SheetCounter(m_c.manuscript->document(), this);
    m_counter->setSize(savedSize());
    m_counter->setRules(savedRules());

    m_menu = new QMenu(m_c.panel);
    m_menu->setObjectName(QStringLiteral("SheetMenu"));
    fillMenu(m_menu);
    if (m_c.optionsMenu) fillMenu(m_c.optionsMenu);
    m_c.panel->setContextMenuPolicy(Qt::CustomContextMenu);
    m_c.panel->installEventFilter(this); // a narrower panel may need the shorter text
    connect(m_c.panel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_menu->popup(m_c.panel->mapToGlobal(pos)); });

    connect(m_counter, &SheetCounter::changed, this, &SheetCount::update);
    // The caret of whichever view moves it.
    connect(m_c.manuscript, &Manuscript::selectionMoved, this, &SheetCount::update);
    update();
}

void SheetCount::fillMenu(QMenu *menu)
{
    // The order built here matters: the handler at the end finds the usual sizes by index from 0
    // and the strict item as the last action.
    menu->clear();
    for (const SheetSize &s : usualSheetSizes()) {
        QAction *a = menu->addAction(sheetSizeCaption(s));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, s] { setSize(s); });
    }
    // chooseOtherSize() throws on bad input, so it runs through guarded() rather than straight
    // from the signal.
    menu->addAction(QStringLiteral("その他の大きさ..."), this, guarded(m_dialogs, [this] { chooseOtherSize(); }));
    menu->addSeparator();
    QAction *strict = menu->addAction(QStringLiteral("小書きの仮名と長音も行頭に置かない"));
    strict->setCheckable(true);
    connect(strict, &QAction::triggered, this, [this](bool on) { setStrict(on); });
    // The check marks follow the settings whenever the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // A size typed by hand that is not among the usual ones leaves them all unchecked.
        // setChecked() does not emit triggered, so this does not set the size again.
        const QList<QAction *> actions = menu->actions();
        const std::span<const SheetSize> usual = usualSheetSizes();
        for (size_t i = 0; i < usual.size(); ++i) {
            actions[qsizetype(i)]->setChecked(m_counter->size() == usual[i]);
        }
        actions.last()->setChecked(m_counter->rules().strict);
    });
}

void SheetCount::chooseOtherSize()
{
    const SheetSize now = m_counter->size();
    const std::optional<QString> typed = m_dialogs.inputBox(
        QStringLiteral("原稿用紙の大きさ"), QStringLiteral("字数×行数（例 20×20）"), sheetSizeText(now));
    // A cancelled dialog changes nothing.
    if (!typed) return;
    // Two numbers of one to three digits, with spaces allowed around them and any one of the
    // listed signs between.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,3})\\s*[x×X＊*]\\s*(\\d{1,3})\\s*$"));
    const QRegularExpressionMatch m = form.match(*typed);
    // No match gives 0, so the range test below turns down "abc" just as it does "0×20" or
    // "201×20".
    const int columns = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int rows = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (columns < 1 || rows < 1 || columns > 200 || rows > 200)
        throw Error(QStringLiteral("'%1' は原稿用紙の大きさになりません（1〜200 字 × 1〜200 行）").arg(*typed));
    // The user types columns first, but SheetSize takes rows first: "20×10" becomes {10, 20}.
    setSize({rows, columns});
}

void SheetCount::setSize(SheetSize size)
{
    m_counter->setSize(size);
    save();
    update();
    // Announced last, so that receivers find the settings written and the panel up to date.
    Q_EMIT sheetChanged(m_counter->size(), m_counter->rules());
}

void SheetCount::setStrict(bool strict)
{
    // Starts from the current rules, so that only strict changes.
    SheetRules rules = m_counter->rules();
    rules.strict = strict;
    m_counter->setRules(rules);
    save();
    update();
    Q_EMIT sheetChanged(m_counter->size(), m_counter->rules());
}

void SheetCount::save() const
{
    Settings key(settingsKey());
    key.setValue(QStringLiteral("Rows"), QString::number(m_counter->size().rows));
    key.setValue(QStringLiteral("Columns"), QString::number(m_counter->size().columns));
    key.setValue(QStringLiteral("Strict"), m_counter->rules().strict ? QStringLiteral("1") : QStringLiteral("0"));
    key.sync();
}

QString SheetCount::panelText() const
{
    const auto [sheet, line] = m_counter->sheetAndLine(m_c.manuscript->selection().position());
    return QStringLiteral("%1枚 (%2) %3枚目 %4行")
        .arg(m_counter->sheets())
        .arg(sheetSizeText(m_counter->size()))
        .arg(sheet)
        .arg(line);
}

void SheetCount::update()
{
    QString text = panelText();
    QString tip = QStringLiteral("文字数 %1（改行と空白を除く）").arg(m_counter->characters());
    // Where the whole text does not fit, the sheet size goes from the panel into the tooltip.
    const QLabel *panel = m_c.panel;
    // A hidden panel may not have its final width yet; the Show event brings it back here. With
    // contents 120 wide and a margin of 2, a text wider than 116 is shortened.
    if (panel->isVisible() &&
        panel->fontMetrics().horizontalAdvance(text) > panel->contentsRect().width() - 2 * panel->margin()) {
        const auto [sheet, line] = m_counter->sheetAndLine(m_c.manuscript->selection().position());
        text = QStringLiteral("%1枚 %2枚目 %3行").arg(m_counter->sheets()).arg(sheet).arg(line);
        tip = sheetSizeText(m_counter->size()) + QStringLiteral("　") + tip;
    }
    showPanelText(m_c.panel, text);
    m_c.panel->setToolTip(tip);
}

bool SheetCount::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and still goes on to the panel.
    if (watched == m_c.panel && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) update();
    return QObject::eventFilter(watched, event);
}

} // namespace tovi
