// A window that types, waits for its recovery copy and then waits to be killed: the document's
// own RTF goes to the file named on the command line, then "written" to standard output.
#include "app/mainform.h"
#include "document/recovery.h"
#include "richtext/editor.h"
#include "richtext/rtfwriter.h"
#include "scripteddialogs.h"

#include <QApplication>
#include <QFile>
#include <QTextCursor>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tovi"));
    if (argc < 2) return 2;
    tovi::ScriptedDialogs dialogs;
    tovi::TMainForm form(dialogs);
    form.show();
    auto *recovery = form.findChild<tovi::Recovery *>(QStringLiteral("Recovery1"));
    if (!recovery) return 2;
    recovery->setInterval(300);
    tovi::Editor *editor = form.editor();
    QTextCursor c(editor->document());
    c.insertText(QStringLiteral("吾輩は猫である。"));
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    red.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("【明朝13Q】"), red);
    c.insertBlock();
    c.insertText(QStringLiteral("名前はまだ無い。"), QTextCharFormat());
    QObject::connect(recovery, &tovi::Recovery::written, &app, [&] {
        QFile out(QString::fromLocal8Bit(argv[1]));
        if (!out.open(QIODevice::WriteOnly)) std::exit(3);
        out.write(tovi::rtf::write(editor->document()));
        out.close();
        std::printf("written\n");
        std::fflush(stdout);
    });
    return app.exec();
}
