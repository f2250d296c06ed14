// A bare Qt window of the same kind as the editor's: menu bar, an editing field, a status bar.
// The yardstick of bench_startup.
#include "startupprobe.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextEdit>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    window.setCentralWidget(new QTextEdit);
    window.statusBar()->showMessage(QStringLiteral("tovi"));
    window.setGeometry(193, 107, 606, 410);
    new bench::QuitAfterFirstPaint(&window);
    window.show();
    return app.exec();
}
