#pragma once

// Drives a real modal dialog from inside its own event loop. A QVERIFY in a timer's lambda
// only leaves the lambda, and a dialog left open would hang the test until CTest's timeout;
// this driver closes whatever stays open, and the test asks failure() once the dialog's call
// has returned.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace tovi::testing {

class ModalDriver {
public:
    // Waits for a modal dialog of type T, then runs act on it. act returns an empty text when
    // all went well, else what was wrong; the dialog is rejected when act left it open.
    template <class T> void onNextModal(std::function<QString(T *)> act, int waitMs = 5000)
    {
        auto state = m_state;
        auto deadline = std::make_shared<QDeadlineTimer>(waitMs);
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [state, deadline, poll, act] {
            QWidget *modal = QApplication::activeModalWidget();
            if (T *dialog = qobject_cast<T *>(modal)) {
                const QString problem = act(dialog);
                if (!problem.isEmpty() && state->failure.isEmpty()) state->failure = problem;
                watchClosing(state, dialog);
                *poll = nullptr;
                return;
            }
            if (deadline->hasExpired()) {
                if (state->failure.isEmpty())
                    state->failure = modal ? QStringLiteral("another modal widget was open: %1")
                                                 .arg(QString::fromLatin1(modal->metaObject()->className()))
                                           : QStringLiteral("no modal dialog came");
                closeModals();
                *poll = nullptr;
                return;
            }
            QTimer::singleShot(10, *poll);
        };
        QTimer::singleShot(0, *poll);
    }

    // Empty when every step went as planned.
    QString failure() const { return m_state->failure; }

private:
    struct State {
        QString failure;
    };

    static void closeModals()
    {
        for (int i = 0; i < 10; ++i) {
            QWidget *w = QApplication::activeModalWidget();
            if (!w) return;
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            else
                w->close();
        }
    }

    // A dialog still open a while after act ran did not react to what act did.
    static void watchClosing(const std::shared_ptr<State> &state, QDialog *dialog)
    {
        QPointer<QDialog> guard(dialog);
        QTimer::singleShot(3000, [state, guard] {
            if (!guard || !guard->isVisible()) return;
            if (state->failure.isEmpty()) state->failure = QStringLiteral("the dialog stayed open");
            closeModals();
        });
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace tovi::testing
