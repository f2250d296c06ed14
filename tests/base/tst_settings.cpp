/*
 * Checks the settings store, whose keys are written like registry paths but live in one ini file.
 * Each test gets its own temporary storage folder, set through static functions that act for the
 * whole process, so cleanup has to undo them.
 */
#include "base/settings.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

class tst_Settings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_dir.emplace(); Settings::setStorageFolder(m_dir->path()); }
    void cleanup() { Settings::setStorageFolder({}); m_dir.reset(); }
    void valuesLiveUnderTheirKey();
    void absentValues();
    void unwritableStorageIsTold();

private:
    std::optional<QTemporaryDir> m_dir;
};

void tst_Settings::valuesLiveUnderTheirKey()
{
    {
        // The key is written here with a trailing backslash and read back below with forward
        // slashes; both spellings, and a leading backslash, must reach the same values.
        Settings mail(u"Software\\tovi\\vuriduze\\"_s);
        mail.setValue(u"UserName"_s, u"山田 太郎"_s);
        Settings history(u"Software\\tovi\\History"_s);
        history.setValue(u"Count"_s, u"1"_s);
        history.setValue(u"H0"_s, u"C:\\原稿\\a.rtf"_s);
        QVERIFY(mail.sync());
    }
    QVERIFY(Settings::storageFile().startsWith(m_dir->path()));
    Settings mail(u"Software/tovi/vuriduze"_s);
    QCOMPARE(mail.value(u"UserName"_s), u"山田 太郎"_s);
    QCOMPARE(mail.valueNames(), QStringList{u"UserName"_s});
    Settings history(u"\\Software\\tovi\\History"_s);
    QCOMPARE(history.string(u"H0"_s), u"C:\\原稿\\a.rtf"_s);
    history.remove(u"H0"_s);
    QVERIFY(!history.contains(u"H0"_s));
    QVERIFY(history.contains(u"Count"_s));
}

void tst_Settings::absentValues()
{
    Settings key(u"Software\\tovi\\vuriduze\\"_s);
    QCOMPARE(key.value(u"SmtpServer"_s), std::nullopt);
    QCOMPARE(key.string(u"SmtpServer"_s), QString());
    // Reading absent values must not create the file.
    QVERIFY(!QFile::exists(Settings::storageFile()));
}

void tst_Settings::unwritableStorageIsTold()
{
    // A regular file where the folder should be: the failure is real, also for root.
    const QString notAFolder = m_dir->filePath(u"config"_s);
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    Settings::setStorageFolder(notAFolder);
    QStringList told;
    Settings::setWriteFailureHandler([&](const QString &f) { told << f; });
    {
        Settings reader(u"Software\\tovi"_s);
        QCOMPARE(reader.value(u"Count"_s), std::nullopt);
    }
    // A reader that changed nothing reports no failure, even when it is destroyed.
    QCOMPARE(told, QStringList());
    {
        Settings history(u"Software\\tovi\\History"_s);
        history.setValue(u"Count"_s, u"0"_s);
        QVERIFY(!history.sync());
        QCOMPARE(told, QStringList{m_dir->filePath(u"config/tovi.ini"_s)});
    }
    // The failure was already reported by sync(), so the destructor does not report it again.
    QCOMPARE(told.size(), 1);
    {
        // No sync() here: the destructor has to attempt the write and report its failure.
        Settings placement(u"Software\\tovi\\FormSize\\Bounds"_s);
        placement.setValue(u"MainForm.Bounds"_s, u"0,0,0,0,0,1,2,3,4"_s);
    }
    QCOMPARE(told.size(), 2);
    // The handler refers to the local list, so it must be removed before that list goes out of
    // scope.
    Settings::setWriteFailureHandler({});
}

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
