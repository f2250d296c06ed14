#include "sheetcount.h"

#include "base/dialogs.h"
#include "base/error.h"
#include "base/guard.h"
#include "base/settings.h"
#include "richtext/editor.h"
#include "sheetcounter.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>

namespace tovi {
namespace {

// The usual sheets, in the menu's order.
const SheetSize kSizes[] = {{20, 20}, {10, 20}, {30, 40}};

QString sizeText(SheetSize s)
{
    return QStringLiteral("%1×%2").arg(s.columns).arg(s.rows);
}

} // namespace

QString SheetCount::settingsKey()
{
    return QStringLiteral("Software\\tovi\\Sheet\\");
}

SheetCount::SheetCount(Dialogs &dialogs, const Controls &controls, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_c(controls)
{
    m_counter = new SheetCounter(m_c.editor->document(), this);
    const Settings key(settingsKey());
    bool okRows = false, okColumns = false;
    const int rows = key.string(QStringLiteral("Rows")).toInt(&okRows);
    const int columns = key.string(QStringLiteral("Columns")).toInt(&okColumns);
    if (okRows && okColumns && rows >= 1 && rows <= 200 && columns >= 1 && columns <= 200)
        m_counter->setSize({rows, columns});
    SheetRules rules = m_counter->rules();
    rules.strict = key.string(QStringLiteral("Strict")) == u"1";
    m_counter->setRules(rules);

    m_menu = new QMenu(m_c.panel);
    m_menu->setObjectName(QStringLiteral("SheetMenu"));
    fillMenu(m_menu);
    if (m_c.optionsMenu) fillMenu(m_c.optionsMenu);
    m_c.panel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_c.panel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_menu->popup(m_c.panel->mapToGlobal(pos)); });

    connect(m_counter, &SheetCounter::changed, this, &SheetCount::update);
    connect(m_c.editor, &Editor::selChanged, this, &SheetCount::update);
    connect(m_c.editor, &QTextEdit::cursorPositionChanged, this, &SheetCount::update);
    update();
}

void SheetCount::fillMenu(QMenu *menu)
{
    menu->clear();
    for (const SheetSize &s : kSizes) {
        QAction *a = menu->addAction(QStringLiteral("%1（%2字詰め）").arg(sizeText(s)).arg(s.rows * s.columns));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, s] { setSize(s); });
    }
    menu->addAction(QStringLiteral("その他の大きさ..."), this, guarded(m_dialogs, [this] { chooseOtherSize(); }));
    menu->addSeparator();
    QAction *strict = menu->addAction(QStringLiteral("小書きの仮名と長音も行頭に置かない"));
    strict->setCheckable(true);
    connect(strict, &QAction::triggered, this, [this](bool on) { setStrict(on); });
    // The check marks follow the settings whenever the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        const QList<QAction *> actions = menu->actions();
        for (int i = 0; i < int(std::size(kSizes)); ++i) {
            const SheetSize s = m_counter->size();
            actions[i]->setChecked(s.rows == kSizes[i].rows && s.columns == kSizes[i].columns);
        }
        actions.last()->setChecked(m_counter->rules().strict);
    });
}

void SheetCount::chooseOtherSize()
{
    const SheetSize now = m_counter->size();
    const std::optional<QString> typed = m_dialogs.inputBox(
        QStringLiteral("原稿用紙の大きさ"), QStringLiteral("字数×行数（例 20×20）"), sizeText(now));
    if (!typed) return;
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,3})\\s*[x×X＊*]\\s*(\\d{1,3})\\s*$"));
    const QRegularExpressionMatch m = form.match(*typed);
    const int columns = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int rows = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (columns < 1 || rows < 1 || columns > 200 || rows > 200)
        throw Error(QStringLiteral("'%1' は原稿用紙の大きさになりません（1〜200 字 × 1〜200 行）").arg(*typed));
    setSize({rows, columns});
}

void SheetCount::setSize(SheetSize size)
{
    m_counter->setSize(size);
    save();
    update();
}

void SheetCount::setStrict(bool strict)
{
    SheetRules rules = m_counter->rules();
    rules.strict = strict;
    m_counter->setRules(rules);
    save();
    update();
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
    const auto [sheet, line] = m_counter->sheetAndLine(m_c.editor->textCursor().position());
    return QStringLiteral("%1枚 (%2) %3枚目 %4行")
        .arg(m_counter->sheets())
        .arg(sizeText(m_counter->size()))
        .arg(sheet)
        .arg(line);
}

void SheetCount::update()
{
    m_c.panel->setText(panelText());
    m_c.panel->setToolTip(QStringLiteral("文字数 %1（改行と空白を除く）").arg(m_counter->characters()));
}

} // namespace tovi
