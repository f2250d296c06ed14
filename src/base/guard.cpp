/*
 * Turns an exception that leaves a handler into an error box.
 */
#include "guard.h"

#include "dialogs.h"
#include "error.h"

namespace tovi {

void runGuarded(Dialogs &dialogs, const std::function<void()> &handler)
{
    // Error comes first: it derives from std::exception, and its what() is UTF-8, not local 8-bit.
    try {
        handler();
    } catch (const Error &e) {
        dialogs.errorBox(e.message());
    } catch (const std::exception &e) {
        dialogs.errorBox(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace tovi
