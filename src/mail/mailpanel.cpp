/*
 * Builds the mail panel from a table of controls, keeps its account fields in the settings and the
 * login's password in the keychain, and drives the SMTP client. A send runs in two halves: the
 * click handler checks the text, asks its questions and copies the connection fields into the
 * client, then a callback fills in the message once the server has answered. The client reports
 * back through signals, which end up in the status line or in dialogs. The controls must exist
 * before settings are loaded, and the account fields must be filled before the stored password is
 * looked up, since its key is made from them.
 */
#include "mailpanel.h"

#include "base/captions.h"
#include "base/error.h"
#include "base/guard.h"
#include "base/settings.h"
#include "headerencoding.h"
#include "passwordstore.h"
#include "presend.h"
#include "richtext/aozora.h"
#include "richtext/manuscript.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>

namespace tovi {
namespace {

// The names are what the command tables look up, so renaming a method must leave its string alone
// unless the tables change too.
const MailPanel::Handler kHandlers[] = {
    {"MailBtnClick", &MailPanel::MailBtnClick},
    {"optionBox2Click", &MailPanel::optionBox2Click},
    {"Button3Click", &MailPanel::Button3Click},
    {"Button4Click", &MailPanel::Button4Click},
    {"Button_MailSendClick", &MailPanel::Button_MailSendClick},
    {"Button_disconnectClick", &MailPanel::Button_disconnectClick},
};

// The account settings: value name and the field it fills, in the order they are read
// and written.
struct AccountValue {
    // Doubles as the key in the settings: a changed name no longer finds the value saved under the
    // old one.
    const char *name;
    // A pointer to member, not to a widget, so the table can be constant while the line edits are
    // made later by buildControls.
    QLineEdit *MailPanel::*field;
};
const AccountValue kAccountValues[] = {
    {"UserName", &MailPanel::Edit_UserName},
    {"MailAddress", &MailPanel::Edit_MailAddress},
    {"SmtpServer", &MailPanel::Edit_SmtpServer},
    {"AccountName", &MailPanel::Edit_AccountName},
};

// The kind also decides the parent: Account kinds go into the group box made last, the others onto
// the page itself.
enum class K { Label, Edit, Button, Status, List, Group, AccountLabel, AccountEdit, AccountCombo, AccountButton };

// One control of the panel; the account rows lie inside GroupBox2. A label names the
// field after it.
struct Row {
    K kind;
    const char *objectName;
    const char16_t *caption;
    // Relative to the parent, so Button_CaFile at top 65 in GroupBox3 at 252 lies at 317 on the
    // page. Labels give 0 for both sizes and take the size of their text.
    int left, top, width, height;
    // The member that receives the finished widget, one of these three by kind. An edit, button or
    // group row that leaves its own pointer null would crash buildControls; the list and the combo
    // box are assigned by name and need none.
    QLineEdit *MailPanel::*edit = nullptr;
    QPushButton *MailPanel::*button = nullptr;
    QGroupBox *MailPanel::*group = nullptr;
};

// Order matters: a label must come before its field, and a group before its account rows, because
// buildControls only remembers the latest of each.
const Row kRows[] = {
    {K::Label, "Label7", u"宛先 :", 8, 16, 0, 0},
    {K::Edit, "Edit_To", u"", 40, 8, 169, 20, &MailPanel::Edit_To},
    {K::Button, "Button_MailSend", u"送信", 212, 8, 59, 25, nullptr, &MailPanel::Button_MailSend},
    {K::Label, "Label8", u"題名 :", 8, 40, 0, 0},
    {K::Edit, "Edit_Subject", u"", 40, 32, 169, 20, &MailPanel::Edit_Subject},
    {K::Button, "Button_disconnect", u"切断", 212, 32, 59, 25, nullptr, &MailPanel::Button_disconnect},
    {K::Status, "Edit1", u"", 8, 60, 265, 18, &MailPanel::Edit1},
    {K::List, "ListBox1", u"", 8, 80, 265, 33},
    {K::Button, "Button3", u"添付", 176, 114, 49, 22, nullptr, &MailPanel::Button3},
    {K::Button, "Button4", u"クリア", 224, 114, 49, 22, nullptr, &MailPanel::Button4},
    {K::Group, "GroupBox2", u"[ 基本設定 ] ", 8, 134, 265, 115, nullptr, nullptr, &MailPanel::GroupBox2},
    {K::AccountLabel, "Label1", u"Name:", 8, 24, 0, 0},
    {K::AccountEdit, "Edit_UserName", u"", 48, 16, 209, 20, &MailPanel::Edit_UserName},
    {K::AccountLabel, "Label2", u"Account:", 8, 48, 0, 0},
    {K::AccountEdit, "Edit_AccountName", u"", 56, 40, 145, 20, &MailPanel::Edit_AccountName},
    {K::AccountLabel, "Label3", u"Port:", 206, 46, 0, 0},
    {K::AccountEdit, "Edit_Port", u"25", 232, 40, 25, 20, &MailPanel::Edit_Port},
    {K::AccountLabel, "Label4", u"MailAddress:", 6, 72, 0, 0},
    {K::AccountEdit, "Edit_MailAddress", u"", 72, 64, 185, 20, &MailPanel::Edit_MailAddress},
    {K::AccountLabel, "Label5", u"SmtpServer:", 8, 96, 0, 0},
    {K::AccountEdit, "Edit_SmtpServer", u"", 72, 88, 185, 20, &MailPanel::Edit_SmtpServer},
    // The connection of today's servers: encryption, the login's password, a certificate of
    // one's own.
    {K::Group, "GroupBox3", u"[ 暗号化と認証 ] ", 8, 252, 265, 92, nullptr, nullptr, &MailPanel::GroupBox3},
    {K::AccountLabel, "Label14", u"Security:", 8, 24, 0, 0},
    {K::AccountCombo, "Combo_Security", u"", 64, 18, 110, 22},
    {K::AccountLabel, "Label15", u"Password:", 8, 48, 0, 0},
    {K::AccountEdit, "Edit_Password", u"", 64, 42, 193, 20, &MailPanel::Edit_Password},
    {K::AccountLabel, "Label16", u"CA file:", 8, 72, 0, 0},
    {K::AccountEdit, "Edit_CaFile", u"", 64, 66, 161, 20, &MailPanel::Edit_CaFile},
    {K::AccountButton, "Button_CaFile", u"...", 228, 65, 29, 22, nullptr, &MailPanel::Button_CaFile},
};

// The security choices, as shown, stored and proposed.
struct SecurityChoice {
    const char16_t *caption;
    // Saved in place of the index, so the rows can be reordered without changing what a stored
    // setting means.
    const char *stored;
    mail::SmtpClient::Security security;
    const char *port;
};
// The position here is also the index in Combo_Security. The first row is the fallback when the
// combo box has no selection.
const SecurityChoice kSecurity[] = {
    {u"なし", "none", mail::SmtpClient::Security::None, "25"},
    {u"STARTTLS", "starttls", mail::SmtpClient::Security::StartTls, "587"},
    {u"SSL/TLS", "tls", mail::SmtpClient::Security::Tls, "465"},
};

// The full-width rows run from 8 to 273, which leaves 8 at the right as at the left, the frame
// included.
constexpr int kPanelWidth = 281;

// "宛先 :" names its field "宛先".
QString fieldName(const QString &label)
{
    QString name = label.trimmed();
    if (name.endsWith(u':')) name.chop(1);
    // Trimmed a second time for the blank that stood before the colon: "宛先 :" becomes "宛先 " and
    // then "宛先".
    return name.trimmed();
}

} // namespace

std::span<const MailPanel::Handler> MailPanel::handlers()
{
    // The span points into a static table, so it stays valid for the whole run.
    return kHandlers;
}

QString MailPanel::settingsKey()
{
    return QStringLiteral("Software\\tovi\\vuriduze\\");
}

// Keeps a reference to dialogs, which must outlive the panel, and a copy of controls. The client
// is connected last, when the status line and the password store its slots use are there.
MailPanel::MailPanel(Dialogs &dialogs, const Controls &controls, QWidget *parent)
    : QFrame(parent), m_dialogs(dialogs), m_c(controls)
{
    setObjectName(QStringLiteral("Panel2"));
    setAccessibleName(QStringLiteral("メールの送信"));
    setFixedWidth(kPanelWidth);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("MailPanelScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the controls, not to the page
    // No sideways scrolling is needed, as resizeEvent widens the panel by the width of the
    // vertical bar.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Has no parent until setWidget hands it to the scroll area, which then owns it.
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("MailPanelPage"));
    buildControls();
    m_scroll->setWidget(m_page);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns this property on for the widget it is given.
    m_page->setAutoFillBackground(false);

    OpenDialog1.title = QStringLiteral("添付ファイルを選択してください");
    CaFileDialog.title = QStringLiteral("CA 証明書ファイルを選択してください");
    CaFileDialog.filter = QStringLiteral("証明書 (PEM)|*.pem;*.crt|すべてのファイル|*.*");
    m_passwords = new mail::PasswordStore(this);

    NMSMTP1 = new mail::SmtpClient(this);
    NMSMTP1->setObjectName(QStringLiteral("NMSMTP1"));
    NMSMTP1->PostMessage.LocalProgram = QStringLiteral("vuriDuze");
    connectClient();
    // An explicit hide keeps the panel hidden when its parent is shown; optionBox2Click brings it
    // up.
    hide();
}

void MailPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Lower than its page, the panel grows by the scroll bar, so that nothing is covered.
    const bool scrolls = m_page->height() > contentsRect().height();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll->verticalScrollBar());
    // With a bar of 16 the width goes from 281 to 297. The height alone decides whether the page
    // scrolls and only the width is set here, so the nested run finds the width already right and
    // the recursion ends.
    const int width = kPanelWidth + (scrolls ? bar : 0);
    // Growing resizes the panel at once, and this runs again inside; the rectangle is taken after.
    if (this->width() != width) setFixedWidth(width);
    m_scroll->setGeometry(contentsRect());
}

// Walks kRows once, carrying the last label and the last group along, then sizes the page around
// the result and connects the buttons. The member pointers to the controls are null until this has
// run.
void MailPanel::buildControls()
{
    QString label;
    QLabel *labelWidget = nullptr; // names the field after it, for a screen reader too
    QGroupBox *group = nullptr;    // the group the account rows go into
    for (const Row &row : kRows) {
        const QString caption = QString::fromUtf16(row.caption);
        QWidget *w = nullptr;
        switch (row.kind) {
        case K::Label:
        case K::AccountLabel: {
            auto *l = new QLabel(caption, row.kind == K::Label ? m_page : group);
            // The row gives a label no size, so it is taken from the text in the current font.
            l->adjustSize();
            l->move(row.left, row.top);
            l->setObjectName(QString::fromLatin1(row.objectName));
            label = fieldName(caption);
            labelWidget = l;
            // Skips the shared setGeometry after the switch, which would shrink the label to the
            // row's 0 by 0.
            continue;
        }
        case K::Edit:
        case K::AccountEdit: {
            auto *edit = new QLineEdit(row.kind == K::Edit ? m_page : group);
            // For a field the caption is its starting text, which is how Edit_Port comes to hold
            // "25".
            edit->setText(caption);
            edit->setAccessibleName(label);
            labelWidget->setBuddy(edit);
            if (row.kind == K::AccountEdit) {
                QPalette p = edit->palette();
                p.setColor(QPalette::Base, Qt::yellow);
                edit->setPalette(p);
            }
            this->*row.edit = edit;
            w = edit;
            break;
        }
        case K::Status: {
            auto *edit = new QLineEdit(m_page);
            edit->setReadOnly(true);
            edit->setFrame(false);
            edit->setAccessibleName(QStringLiteral("送信の状況"));
            QPalette p = edit->palette();
            p.setColor(QPalette::Base, Qt::blue);
            p.setColor(QPalette::Text, Qt::white);
            edit->setPalette(p);
            QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
            f.setPixelSize(12);
            edit->setFont(f);
            // Tab passes the status line by, but a click can still focus it to select and copy its
            // text.
            edit->setFocusPolicy(Qt::ClickFocus);
            this->*row.edit = edit;
            w = edit;
            break;
        }
        case K::List:
            ListBox1 = new QListWidget(m_page);
            ListBox1->setAccessibleName(QStringLiteral("添付ファイル"));
            // At 12 pixels a row, the list's height of 33 has room for two whole entries.
            ListBox1->setStyleSheet(QStringLiteral("QListWidget::item { height: 12px; }"));
            w = ListBox1;
            break;
        case K::Button: {
            auto *button = new QPushButton(caption, m_page);
            this->*row.button = button;
            w = button;
            break;
        }
        case K::Group:
            group = new QGroupBox(caption, m_page);
            this->*row.group = group;
            w = group;
            break;
        case K::AccountCombo:
            Combo_Security = new QComboBox(group);
            for (const SecurityChoice &c : kSecurity) Combo_Security->addItem(QString::fromUtf16(c.caption));
            Combo_Security->setAccessibleName(label);
            labelWidget->setBuddy(Combo_Security);
            w = Combo_Security;
            break;
        case K::AccountButton: {
            auto *button = new QPushButton(caption, group);
            // The label is still that of the field before it, so a screen reader says "CA file"
            // where the caption is only "...".
            button->setAccessibleName(label);
            this->*row.button = button;
            w = button;
            break;
        }
        }
        w->setObjectName(QString::fromLatin1(row.objectName));
        w->setGeometry(row.left, row.top, row.width, row.height);
    }

    // Set after the loop, since the table makes this field like any other account edit.
    Edit_Password->setEchoMode(QLineEdit::Password);
    // Comes before the measuring below, so that the page's size follows the geometry this leaves
    // behind.
    makeRoomForCaptions(m_page);
    QRect used;
    // Direct children only: the controls inside a group box have coordinates relative to the box
    // and would distort the union.
    for (QWidget *w : m_page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) used |= w->geometry();
    // Repeats the top margin at the bottom. With the table's own geometry the controls span 8 to
    // 344, so bottom() is 343 and the height 343 + 1 + 8 = 352.
    m_page->setFixedSize(kPanelWidth - 2 * frameWidth(), used.bottom() + 1 + used.top());
    // Tab goes through the message first, then its sending, then the account.
    const QList<QWidget *> order = {Edit_To, Edit_Subject, Button_MailSend, Button_disconnect, ListBox1,
                                    Button3, Button4, Edit_UserName, Edit_AccountName, Edit_Port,
                                    Edit_MailAddress, Edit_SmtpServer, Combo_Security, Edit_Password,
                                    Edit_CaFile, Button_CaFile};
    // Pairs must be set from first to last, as each call puts the second widget right behind the
    // first and a later call could otherwise break up an earlier pair.
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    connect(Button3, &QPushButton::clicked, this, guarded(m_dialogs, [this] { Button3Click(); }));
    connect(Button_CaFile, &QPushButton::clicked, this, guarded(m_dialogs, [this] { Button_CaFileClick(); }));
    // A choice proposes its port; the port stays editable.
    connect(Combo_Security, &QComboBox::activated, this, [this](int i) {
        // The activated signal comes from the user's choice only, so the setCurrentIndex in
        // LoadAccountSettings leaves the port alone. Choosing STARTTLS writes 587 over whatever
        // was there.
        if (i >= 0 && i < int(std::size(kSecurity))) Edit_Port->setText(QString::fromLatin1(kSecurity[i].port));
    });
    connect(Button4, &QPushButton::clicked, this, guarded(m_dialogs, [this] { Button4Click(); }));
    connect(Button_MailSend, &QPushButton::clicked, this, guarded(m_dialogs, [this] { Button_MailSendClick(); }));
    connect(Button_disconnect, &QPushButton::clicked, this, guarded(m_dialogs, [this] { Button_disconnectClick(); }));
}

// ---- commands -----------------------------------------------------------------------------

void MailPanel::MailBtnClick()
{
    optionBox2Click();
}

void MailPanel::optionBox2Click()
{
    QAction *item = m_c.optionBox2;
    // The check mark is the state: it is flipped first and the panel's visibility is then taken
    // from it, so both agree.
    item->setChecked(!item->isChecked());
    if (m_c.showPanel) m_c.showPanel(this, item->isChecked());
    else setVisible(item->isChecked());
}

void MailPanel::Button3Click()
{
    // The absolute path keeps an entry valid if the working directory changes before the send.
    // Duplicates are not filtered: a file picked twice is listed and attached twice.
    if (const std::optional<QString> path = m_dialogs.openFileName(OpenDialog1))
        ListBox1->addItem(QFileInfo(*path).absoluteFilePath());
}

void MailPanel::Button4Click()
{
    // A list can have a current row that is not selected, so both are checked, and nothing is
    // removed that the user does not see marked.
    const int row = ListBox1->currentRow();
    if (row < 0 || !ListBox1->currentItem() || !ListBox1->currentItem()->isSelected()) return;
    // takeItem gives up the list's ownership of the entry, so it has to be deleted here.
    delete ListBox1->takeItem(row);
}

void MailPanel::Button_MailSendClick()
{
    // Before anything goes out: what the mail would lose on the way, and mail that would go
    // nowhere or untitled. Each question may stop the send for the text to be edited.
    // The body is the document's paragraphs, not the lines the window happens to wrap them
    // into: the same text must make the same mail at any width. Each ruby goes in 青空文庫
    // notation, so that no reading is lost on the way.
    const QStringList body = aozora::plainParagraphsWithRubies(m_c.manuscript->document());
    QList<mail::Unsendable> lost = mail::charactersIso2022JpCannotCarry(Edit_Subject->text(), 0);
    lost += mail::charactersIso2022JpCannotCarry(Edit_UserName->text(), 0);
    lost += mail::charactersIso2022JpCannotCarry(Edit_To->text(), 0);
    QStringList attachments;
    for (int i = 0; i < ListBox1->count(); ++i) attachments << ListBox1->item(i)->text();
    // Only the file name is checked; characters in the folder's path raise no question.
    for (const QString &path : std::as_const(attachments))
        lost += mail::charactersIso2022JpCannotCarry(QFileInfo(path).fileName(), 0);
    lost += mail::charactersIso2022JpCannotCarry(body);
    mail::MailCharset charset = mail::MailCharset::Iso2022Jp;
    if (!lost.isEmpty()) {
        if (m_dialogs.ask(QuestionKind::Confirmation, mail::describeUnsendable(lost), Button::Yes | Button::No) != Button::Yes)
            return;
        // Yes moves the whole mail to UTF-8, not just the part with the lost characters; No has
        // already ended the send.
        charset = mail::MailCharset::Utf8;
    }
    // trimmed() also strips the full-width space, so a subject of nothing but those counts as
    // missing.
    if (Edit_Subject->text().trimmed().isEmpty() &&
        m_dialogs.ask(QuestionKind::Confirmation, QStringLiteral("題名がありません。このまま送りますか？"),
                      Button::Yes | Button::No) != Button::Yes)
        return;
    // A question, not a refusal. isAddress wants exactly one "@" and a domain that is "localhost"
    // or has a dot inside it, so a bare host name on a local network asks too.
    if (!mail::isAddress(Edit_To->text()) &&
        m_dialogs.ask(QuestionKind::Confirmation,
                      QStringLiteral("宛先「%1」にメールアドレスが見当たりません。このまま送りますか？").arg(Edit_To->text()),
                      Button::Yes | Button::No) != Button::Yes)
        return;

    NMSMTP1->Host = Edit_SmtpServer->text();
    bool ok = false;
    const int port = Edit_Port->text().toInt(&ok, 10);
    // Empty or non-decimal text ends the send here, before any connection is opened.
    if (!ok) throw Error(QStringLiteral("'%1' は整数ではありません").arg(Edit_Port->text()));
    NMSMTP1->Port = port;
    NMSMTP1->UserID = Edit_AccountName->text();
    // With nothing selected the index is -1, which becomes 0, the row without encryption.
    const int choice = std::clamp(Combo_Security->currentIndex(), 0, int(std::size(kSecurity)) - 1);
    NMSMTP1->security = kSecurity[choice].security;
    NMSMTP1->CaFile = Edit_CaFile->text();
    // A login needs its password: asked once a run where no keychain keeps it.
    if (NMSMTP1->security != mail::SmtpClient::Security::None && !Edit_AccountName->text().isEmpty() &&
        Edit_Password->text().isEmpty()) {
        // The answer goes into the field, where the next send finds it and does not ask again.
        if (const std::optional<QString> password = m_dialogs.passwordBox(
                QStringLiteral("パスワード"), QStringLiteral("%1 のパスワードを入力してください").arg(Edit_AccountName->text())))
            Edit_Password->setText(*password);
    }
    NMSMTP1->Password = Edit_Password->text();
    // The rest runs once the server has answered the greeting.
    NMSMTP1->Connect([this, charset, body, attachments] {
        // Needs a guard of its own, as the one around the button's click no longer covers code
        // that runs later.
        runGuarded(m_dialogs, [this, charset, &body, &attachments] {
            mail::PostMessage &m = NMSMTP1->PostMessage;
            m.Charset = charset;
            m.FromAddress = Edit_MailAddress->text();
            m.FromName = Edit_UserName->text();
            m.Subject = Edit_Subject->text();
            // A send that failed left its recipient and files in the record; this mail has
            // exactly the panel's.
            m.ToAddress = QStringList{Edit_To->text()};
            // The text and the file names that were checked.
            m.Attachments = attachments;
            m.Body = body;
            // Last, because the client sends from the PostMessage filled in just above.
            NMSMTP1->SendMail();
        });
    });
}

void MailPanel::Button_disconnectClick()
{
    NMSMTP1->Disconnect();
}

// ---- settings -----------------------------------------------------------------------------

void MailPanel::LoadAccountSettings()
{
    Settings key(settingsKey());
    for (const AccountValue &v : kAccountValues) (this->*v.field)->setText(key.string(QString::fromLatin1(v.name)));
    const QString security = key.string(QStringLiteral("Security"));
    // An absent or unknown value matches no row and leaves the selection as it was, which in a new
    // panel is the first row.
    for (int i = 0; i < int(std::size(kSecurity)); ++i)
        if (security == QLatin1StringView(kSecurity[i].stored)) Combo_Security->setCurrentIndex(i);
    // The port still starts as "25"; a choice proposes its own only when it is made.
    Edit_CaFile->setText(key.string(QStringLiteral("CaFile")));
    // The keychain is asked when the panel is first shown, not at start: asking may start the
    // desktop's keychain service or its unlock prompt, which a session that sends no mail
    // should not meet.
    m_passwordPending = true;
    // A panel already on screen has had its showEvent, so the lookup has to start from here.
    if (isVisible()) readStoredPassword();
}

void MailPanel::readStoredPassword()
{
    if (!m_passwordPending) return;
    // Cleared before asking, so hiding and showing the panel does not ask the keychain again until
    // the settings are next loaded.
    m_passwordPending = false;
    m_passwords->read(mail::PasswordStore::key(Edit_AccountName->text(), Edit_SmtpServer->text()),
                      [this](const QString &password) {
                          // The answer may arrive late; a password typed in the meantime is kept.
                          if (Edit_Password->text().isEmpty()) Edit_Password->setText(password);
                      });
}

void MailPanel::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Runs at every show, but the pending flag lets through only the first one after a load.
    readStoredPassword();
}

void MailPanel::SaveAccountSettings()
{
    Settings key(settingsKey());
    // Uses the same table as loading, so a new row there is both read and written without further
    // code.
    for (const AccountValue &v : kAccountValues) key.setValue(QString::fromLatin1(v.name), (this->*v.field)->text());
    const int choice = std::clamp(Combo_Security->currentIndex(), 0, int(std::size(kSecurity)) - 1);
    key.setValue(QStringLiteral("Security"), QString::fromLatin1(kSecurity[choice].stored));
    key.setValue(QStringLiteral("CaFile"), Edit_CaFile->text());
    key.sync();
}

void MailPanel::Button_CaFileClick()
{
    // A dismissed dialog leaves the earlier path in place.
    if (const std::optional<QString> path = m_dialogs.openFileName(CaFileDialog)) Edit_CaFile->setText(*path);
}

void MailPanel::DisconnectAtExit()
{
    NMSMTP1->DisconnectNow();
}

// ---- what the client reports ---------------------------------------------------------------

void MailPanel::setStatus(const QString &text)
{
    if (Edit1) Edit1->setText(text);
}

void MailPanel::connectClient()
{
    mail::SmtpClient *c = NMSMTP1;
    // Makes a slot that shows a fixed text. The text is captured by value because the slot runs
    // long after this call has returned.
    const auto status = [this](const QString &text) { return [this, text] { setStatus(text); }; };
    connect(c, &mail::SmtpClient::OnConnect, this, status(QStringLiteral("SmtpServerに接続しました")));
    connect(c, &mail::SmtpClient::OnDisconnect, this, status(QStringLiteral("SmtpServerから切断しました")));
    connect(c, &mail::SmtpClient::OnHostResolved, this, status(QStringLiteral("Host Resolved")));
    connect(c, &mail::SmtpClient::OnFailure, this, status(QStringLiteral("Failure")));
    connect(c, &mail::SmtpClient::OnTlsStarted, this, status(QStringLiteral("暗号化しました")));
    // The key and the password come from the client, not from the fields, which may have been
    // edited since the connection was made. What is stored is thus what the server accepted.
    connect(c, &mail::SmtpClient::OnAuthenticated, this, [this] {
        setStatus(QStringLiteral("認証されました"));
        // A password the server took is worth keeping, where a keychain keeps it.
        m_passwords->write(mail::PasswordStore::key(NMSMTP1->UserID, NMSMTP1->Host), NMSMTP1->Password);
    });
    connect(c, &mail::SmtpClient::OnSuccess, this, status(QStringLiteral("送信が終了しました")));
    connect(c, &mail::SmtpClient::OnStatus, this, [this](const QString &text) { setStatus(text); });
    connect(c, &mail::SmtpClient::OnEncodeStart, this,
            [this](const QString &file) { setStatus(QStringLiteral("Encoding ") + file); });
    connect(c, &mail::SmtpClient::OnEncodeEnd, this,
            [this](const QString &file) { setStatus(QStringLiteral("エンコードが終了しました ") + file); });
    connect(c, &mail::SmtpClient::OnPacketSent, this, [this] {
        setStatus(QStringLiteral("%1 bytes of %2 sent").arg(NMSMTP1->BytesSent()).arg(NMSMTP1->BytesTotal()));
    });
    // The header is converted in place while the signal is being delivered, so this connection
    // must stay direct; a queued one would come after the client had moved on.
    connect(c, &mail::SmtpClient::OnSendStart, this, [this] {
        runGuarded(m_dialogs, [this] {
            mail::ConvertMailHeader(NMSMTP1->FinalHeader);
            setStatus(QStringLiteral("メールを送信中です"));
        });
    });
    connect(c, &mail::SmtpClient::OnConnectionFailed, this,
            [this] { m_dialogs.notice(QStringLiteral("SMTP サーバーへの接続に失敗しました")); });
    connect(c, &mail::SmtpClient::OnHeaderIncomplete, this,
            [this](bool &, int) { m_dialogs.notice(QStringLiteral("Header Incomplete.")); });
    connect(c, &mail::SmtpClient::OnRecipientNotFound, this, [this](const QString &recipient) {
        m_dialogs.notice(QStringLiteral(" \"%1\" が見つかりません").arg(recipient));
    });
    // The flag is a reference into the emitter, so the answer has to be given before the slot
    // returns. Cancel leaves it untouched; OK sets it and then connects again.
    connect(c, &mail::SmtpClient::OnConnectionRequired, this, [this](bool &handled) {
        if (m_dialogs.ask(QuestionKind::Confirmation, QStringLiteral("接続しますか？"), Button::Ok | Button::Cancel) !=
            Button::Ok)
            return;
        handled = true;
        runGuarded(m_dialogs, [this] { NMSMTP1->Connect(); });
    });
    connect(c, &mail::SmtpClient::OnInvalidHost, this, [this](bool &handled) {
        const std::optional<QString> host = m_dialogs.inputBox(
            QStringLiteral("無効なSmtpServerです"), QStringLiteral("有効なSmtpServerを指定してください"), QString());
        // A dismissed box leaves both the host and the flag as they were.
        if (!host) return;
        NMSMTP1->Host = *host;
        handled = true;
    });
    // Thrown inside the guard so that the client's errors are reported in the same way as those
    // thrown by the panel's own commands.
    connect(c, &mail::SmtpClient::OnError, this,
            [this](const QString &message) { runGuarded(m_dialogs, [&] { throw Error(message); }); });
}

} // namespace tovi
