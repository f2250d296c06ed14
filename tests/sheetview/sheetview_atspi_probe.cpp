// A window with nothing but a sheet view in 縦書き on 20×20 sheets, for the check over the
// desktop's accessibility bus (data/atspi_sheetview.py). The text is the first argument, with
// "\n" between paragraphs; the page view that types for the sheet view stays hidden.
#include "richtext/editor.h"
#include "richtext/manuscript.h"
#include "sheetview/sheetview.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    tovi::Manuscript model;
    tovi::Editor editor(&model);
    model.replaceAllText(args.value(1));
    model.setSelection(0, 0);
    tovi::SheetView view(&editor);
    view.setWindowTitle(QStringLiteral("原稿用紙の確認"));
    view.setVertical(true);
    view.setSheetSize({20, 20});
    view.resize(760, 820);
    view.show();
    view.setFocus();
    return app.exec();
}
