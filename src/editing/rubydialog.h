#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QLineEdit;
class QRadioButton;

namespace tovi {

// The ルビ dialog: the base text it is for (shown, not edited), the reading, and whether the
// ruby is a group ruby (one reading over the whole base) or a mono ruby (one reading per base
// character, the readings separated by spaces). OK asks check for a problem first; a problem
// is told and the dialog stays open.
class RubyDialog : public QDialog {
    Q_OBJECT
public:
    explicit RubyDialog(QWidget *parent = nullptr);

    void setBase(const QString &base);
    QString reading() const; // as typed, trimmed
    void setReading(const QString &reading);
    bool mono() const;
    void setMono(bool mono);
    // The readings of a mono ruby as typed: split at spaces (full-width ones too).
    QStringList monoReadings() const;

    // Called on OK: an empty text accepts, another is shown by tell and keeps the dialog open.
    std::function<QString()> check;
    std::function<void(const QString &)> tell;

    void accept() override;

private:
    QLineEdit *m_base;
    QLineEdit *m_reading;
    QRadioButton *m_group;
    QRadioButton *m_mono;
};

} // namespace tovi
