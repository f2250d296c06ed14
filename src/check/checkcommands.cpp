#include "checkcommands.h"

#include "base/guard.h"
#include "base/settings.h"
#include "check/checkpanel.h"
#include "check/checkrules.h"
#include "check/manuscriptcheck.h"
#include "check/proofread.h"
#include "markup/instructionlist.h"
#include "markup/instructionpanel.h"
#include "richtext/editor.h"

#include <QAction>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLabel>
#include <QTextCursor>
#include <QTimer>

namespace tovi {
namespace {

const CheckCommands::Handler kHandlers[] = {
    {"CheckClick", &CheckCommands::CheckClick},
    {"InstructionListClick", &CheckCommands::InstructionListClick},
};

// A check shown in the panel follows the text once typing has paused this long.
constexpr int kRecheckPauseMs = 800;
// The ignored findings kept for one manuscript at most.
constexpr qsizetype kMaxIgnored = 2000;

} // namespace

std::span<const CheckCommands::Handler> CheckCommands::handlers()
{
    return kHandlers;
}

CheckCommands::CheckCommands(Dialogs &dialogs, const Controls &controls, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_c(controls)
{
    QTextDocument *doc = m_c.editor->document();
    m_proofreader = std::make_unique<Proofreader>();
    CheckPanel1 = new CheckPanel(m_c.parent);
    CheckPanel1->hide();
    m_list = new InstructionList(doc, this);
    InstructionPanel1 = new InstructionPanel(m_list, m_c.parent);
    InstructionPanel1->hide();
    if (m_c.sheetPlace) {
        const auto place = [f = m_c.sheetPlace](int position) -> std::optional<std::pair<int, int>> {
            return f(position);
        };
        CheckPanel1->setSheetPlace(place);
        InstructionPanel1->setSheetPlace(place);
    }
    connect(CheckPanel1, &CheckPanel::recheckRequested, this, guarded(m_dialogs, [this] { recheck(); }));
    connect(CheckPanel1, &CheckPanel::selectRequested, this, [this](int position, int length) { select(position, length); });
    connect(CheckPanel1, &CheckPanel::ignoreRequested, this,
            [this](const CheckFinding &f) { runGuarded(m_dialogs, [&] { ignore(f); }); });
    connect(CheckPanel1, &CheckPanel::replaceRequested, this,
            [this](int position, int length, const QString &replacement) {
                runGuarded(m_dialogs, [&] { replace(position, length, replacement); });
            });
    connect(InstructionPanel1, &InstructionPanel::selectRequested, this,
            [this](int position, int length) { select(position, length); });

    // The findings shown follow the text when typing pauses, so that a double click never
    // selects what an edit has moved.
    m_recheck = new QTimer(this);
    m_recheck->setSingleShot(true);
    m_recheck->setInterval(kRecheckPauseMs);
    connect(m_recheck, &QTimer::timeout, this, guarded(m_dialogs, [this] { recheck(); }));
    connect(doc, &QTextDocument::contentsChanged, this, [this] {
        if (CheckPanel1->isVisible()) m_recheck->start();
    });
}

CheckCommands::~CheckCommands() = default;

void CheckCommands::CheckClick()
{
    QAction *item = m_c.checkItem;
    item->setChecked(!item->isChecked());
    if (item->isChecked()) recheck();
    if (m_c.showPanel) m_c.showPanel(CheckPanel1, item->isChecked());
    else CheckPanel1->setVisible(item->isChecked());
}

void CheckCommands::InstructionListClick()
{
    QAction *item = m_c.listItem;
    item->setChecked(!item->isChecked());
    if (m_c.showPanel) m_c.showPanel(InstructionPanel1, item->isChecked());
    else InstructionPanel1->setVisible(item->isChecked());
}

void CheckCommands::recheck()
{
    m_recheck->stop();
    const QTextDocument &doc = *m_c.editor->document();
    const CheckRules rules = CheckRules::saved();
    QList<CheckFinding> findings = checkManuscript(doc, rules);
    // The proofreading's findings in the same list, each kind by its own rule; its cache keeps
    // what unchanged paragraphs gave.
    if (!(m_proofreader->rules() == rules)) m_proofreader->setRules(rules);
    findings += m_proofreader->check(doc);
    std::stable_sort(findings.begin(), findings.end(),
                     [](const CheckFinding &a, const CheckFinding &b) { return a.position < b.position; });
    // What the user said to ignore in this manuscript stays out.
    const QStringList ignored = ignoredFindings();
    if (!ignored.isEmpty())
        findings.removeIf([&](const CheckFinding &f) { return ignored.contains(ignoreKey(f)); });
    CheckPanel1->setFindings(findings);
    if (const QString why = m_proofreader->message(); !why.isEmpty())
        CheckPanel1->countLabel()->setText(CheckPanel1->countLabel()->text() + QStringLiteral("（%1）").arg(why));
}

// A finding as 無視 remembers it: its rule, the text found and the text around it, so that it
// is known again when edits elsewhere move it.
QString CheckCommands::ignoreKey(const CheckFinding &f)
{
    return f.rule + u'\x1f' + f.context.mid(f.contextStart, f.contextLength) + u'\x1f' + f.context;
}

// The ignored findings of this manuscript: in the settings under a key made from its file's
// path; an untitled manuscript keeps them for this run only.
QString CheckCommands::ignoreSettingsName() const
{
    const QString file = m_c.fileName ? m_c.fileName() : QString();
    if (file.isEmpty()) return {};
    return QString::fromLatin1(QCryptographicHash::hash(QFileInfo(file).absoluteFilePath().toUtf8(),
                                                        QCryptographicHash::Sha1)
                                   .toHex());
}

QStringList CheckCommands::ignoredFindings() const
{
    const QString name = ignoreSettingsName();
    if (name.isEmpty()) return m_ignoredUntitled;
    const Settings key(QStringLiteral("Software\\tovi\\CheckIgnored\\"));
    return key.string(name).split(u'\x1e', Qt::SkipEmptyParts);
}

void CheckCommands::ignore(const CheckFinding &finding)
{
    QStringList ignored = ignoredFindings();
    const QString k = ignoreKey(finding);
    if (!ignored.contains(k)) ignored.append(k);
    // Bounded: the oldest go first.
    while (ignored.size() > kMaxIgnored) ignored.removeFirst();
    const QString name = ignoreSettingsName();
    if (name.isEmpty()) {
        m_ignoredUntitled = ignored;
    } else {
        Settings key(QStringLiteral("Software\\tovi\\CheckIgnored\\"));
        key.setValue(name, ignored.join(u'\x1e'));
    }
    recheck();
}

void CheckCommands::replace(int position, int length, const QString &replacement)
{
    select(position, length);
    // As typed over the selection: one undo step, in the selection's format.
    m_c.editor->setSelText(replacement);
    recheck();
}

void CheckCommands::select(int position, int length)
{
    QTextDocument *doc = m_c.editor->document();
    const int end = std::max(doc->characterCount() - 1, 0);
    QTextCursor c(doc);
    c.setPosition(std::clamp(position, 0, end));
    c.setPosition(std::clamp(position + length, 0, end), QTextCursor::KeepAnchor);
    m_c.editor->setTextCursor(c);
    m_c.editor->ensureCursorVisible();
}

} // namespace tovi
