/*
 * Checks how an exception becomes the text of an error box. errorBoxText() decides whether a dot
 * is added, and guarded() and runGuarded() catch what a callable throws and pass the text to the
 * dialog service.
 */
#include "base/error.h"
#include "base/guard.h"
#include "scripteddialogs.h"

#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

class tst_Error : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dotRule_data();
    void dotRule();
    void guardShowsTheErrorAndGoesOn();
};

void tst_Error::dotRule_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain text gets a dot") << u"ファイル a.rtf は開けません"_s << u"ファイル a.rtf は開けません."_s;
    QTest::newRow("Japanese full stop still gets one") << u"失敗しました。"_s << u"失敗しました。."_s;
    QTest::newRow("ends with a dot") << u"done."_s << u"done."_s;
    // A dot is added only if the last character sorts after "." (0x2E): a comma (0x2C) and a blank
    // (0x20) stay bare, a slash (0x2F) gets one.
    QTest::newRow("ends with a comma, which sorts before") << u"a,"_s << u"a,"_s;
    QTest::newRow("ends with a blank") << u"a "_s << u"a "_s;
    QTest::newRow("ends with a slash, which sorts after") << u"a/"_s << u"a/."_s;
    QTest::newRow("empty") << QString() << QString();
}

void tst_Error::dotRule()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(errorBoxText(message), shown);
}

void tst_Error::guardShowsTheErrorAndGoesOn()
{
    ScriptedDialogs dialogs;
    bool after = false;
    auto slot = guarded(dialogs, [] { throw cannotOpenFile(u"/tmp/無い.rtf"_s); });
    // The throw happens here, inside the wrapper; reaching the next line shows that it did not
    // escape.
    slot();
    runGuarded(dialogs, [] { throw std::runtime_error("boom"); });
    runGuarded(dialogs, [&] { after = true; });
    QVERIFY(after);
    QCOMPARE(dialogs.errors(), (QStringList{u"ファイル /tmp/無い.rtf は開けません."_s, u"boom."_s}));
}

QTEST_GUILESS_MAIN(tst_Error)
#include "tst_error.moc"
