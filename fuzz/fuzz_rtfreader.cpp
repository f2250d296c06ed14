// libFuzzer entry point: every input is read as RTF into a fresh document.
#include "base/error.h"
#include "richtext/rtfreader.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QGuiApplication *app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz_rtfreader";
        static char *argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;

    // Most of the interesting inputs are RTF; give the rest a header so they get past the check.
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!bytes.startsWith("{\\rtf") && !bytes.isEmpty() && (bytes[0] & 1)) bytes.prepend("{\\rtf1 ");

    QTextDocument doc;
    try {
        tovi::rtf::read(bytes, &doc);
    } catch (const tovi::Error &) {
    }
    (void)doc.characterCount();
    return 0;
}
