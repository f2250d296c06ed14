// The SMTP client against servers that never end a reply: continuation lines as fast as it
// takes them, and one line that never reaches its end. How long it reads before it hangs up,
// and how much memory that costs.
#include "mail/smtpclient.h"

#include "benchsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

using namespace bench;

namespace {

// The peak resident size of this process so far, in KiB.
long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

struct Run {
    double ms = 0;
    qint64 written = 0;
    long growthKiB = 0;
    QString error;
};

// endless: the greeting is one line without an end; else EHLO is answered without end.
Run flood(bool unended)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    Run run;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *s = server.nextPendingConnection();
        const QByteArray block = unended ? QByteArray(64 * 1024, 'x')
                                         : QByteArray("250-").append(1000, 'x').append("\r\n").repeated(64);
        const auto more = [s, block, &run] {
            while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 4 * block.size()) {
                s->write(block);
                run.written += block.size();
            }
        };
        if (unended) {
            s->write("220 ");
            more();
        } else {
            s->write("220 bench ESMTP\r\n");
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, more] {
                s->readAll();
                more();
            });
        }
        QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
    });
    QEventLoop loop;
    tovi::mail::SmtpClient client;
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = server.serverPort();
    QObject::connect(&client, &tovi::mail::SmtpClient::OnError, &loop, [&](const QString &message) {
        run.error = message;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a client that never stops
    const long before = peakKiB();
    QElapsedTimer timer;
    timer.start();
    client.Connect();
    loop.exec();
    run.ms = msSince(timer);
    run.growthKiB = peakKiB() - before;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (bool unended : {true, false}) {
        const Run run = flood(unended);
        const char *what = unended ? "greeting without a line end: until closed"
                                   : "endless continuation lines: until closed";
        report(what, run.ms, 1000);
        std::printf("  server wrote %.1f MiB, peak memory grew %.1f MiB, %s\n", double(run.written) / 1048576,
                    double(run.growthKiB) / 1024, run.error.isEmpty() ? "not closed" : qPrintable(run.error));
        if (run.error.isEmpty() || run.growthKiB > 64 * 1024) missedTargets().emplace_back(what);
    }
    return finish();
}
