#pragma once

#include "base/dialogs.h"
#include "smtpclient.h"

#include <QFrame>
#include <functional>
#include <span>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QPushButton;

namespace tovi {
namespace mail {
class PasswordStore;
}

class Manuscript;

// The mail panel Panel2: recipient, subject, attachments, the status line and the account
// fields, with the SMTP client NMSMTP1 that sends the document's text.
// Owns: every control on the panel, NMSMTP1 and what its events show; the account settings
// under "Software\tovi\vuriduze\", read and written when the frame says so.
// Borrows from the frame: the manuscript, whose paragraphs are the mail's body; the menu item
// optionBox2, whose check mark says whether the panel is shown; and the frame's way of
// showing a side panel, which keeps the two side panels in order.
class MailPanel : public QFrame {
    Q_OBJECT
public:
    struct Controls {
        Manuscript *manuscript = nullptr;
        QAction *optionBox2 = nullptr;
        std::function<void(QWidget *panel, bool visible)> showPanel;
    };

    MailPanel(Dialogs &dialogs, const Controls &controls, QWidget *parent = nullptr);

    QLineEdit *Edit_To = nullptr;
    QLineEdit *Edit_Subject = nullptr;
    QPushButton *Button_MailSend = nullptr;
    QPushButton *Button_disconnect = nullptr;
    QLineEdit *Edit1 = nullptr; // the status line
    QListWidget *ListBox1 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button4 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLineEdit *Edit_UserName = nullptr;
    QLineEdit *Edit_AccountName = nullptr;
    QLineEdit *Edit_Port = nullptr;
    QLineEdit *Edit_MailAddress = nullptr;
    QLineEdit *Edit_SmtpServer = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QComboBox *Combo_Security = nullptr;
    QLineEdit *Edit_Password = nullptr; // never stored in the settings
    QLineEdit *Edit_CaFile = nullptr;
    QPushButton *Button_CaFile = nullptr;
    FileDialog CaFileDialog;
    FileDialog OpenDialog1;
    mail::SmtpClient *NMSMTP1 = nullptr;

    void MailBtnClick();
    void optionBox2Click();
    void Button3Click();
    void Button4Click();
    void Button_MailSendClick();
    void Button_disconnectClick();
    void Button_CaFileClick();

    // The account fields from the settings (start-up) and back into them (shutdown).
    void LoadAccountSettings();
    void SaveAccountSettings();
    // At shutdown: an open connection is ended with QUIT, without waiting for the answer.
    void DisconnectAtExit();

    static QString settingsKey();

    // The handlers the command tables name, for the frame to register.
    struct Handler {
        const char *name;
        void (MailPanel::*member)();
    };
    static std::span<const Handler> handlers();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void connectClient();
    void setStatus(const QString &text);
    // The stored password of the account, asked of the keychain once the panel shows.
    void readStoredPassword();

    Dialogs &m_dialogs;
    Controls m_c;
    mail::PasswordStore *m_passwords = nullptr;
    bool m_passwordPending = false;
    // The controls stand on a page that scrolls when the window is lower than the panel.
    QScrollArea *m_scroll = nullptr;
    QWidget *m_page = nullptr;
};

} // namespace tovi
