#pragma once
// What the benchmarks share: a dialog service that never asks, the timing helpers,
// and the list of targets that a run missed.

#include "base/dialogs.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// Nothing in a benchmark may ask a question; an error box is a failure of the run.
class NoDialogs : public tovi::Dialogs {
public:
    int errors = 0;
    using Dialogs::ask;
    tovi::Answer ask(const tovi::Question &) override { return tovi::Answer::Cancel; }
    void notice(const QString &) override {}
    std::optional<QString> inputBox(const QString &, const QString &, const QString &) override { return {}; }
    tovi::RecoveryChoice chooseRecovery(const QList<tovi::RecoveryOffer> &) override { return {}; }
    void errorBox(const QString &message) override
    {
        ++errors;
        std::fprintf(stderr, "error: %s\n", qPrintable(message));
    }

protected:
    std::optional<QString> chooseOpenFile(const tovi::FileDialog &) override { return {}; }
    std::optional<QString> chooseSaveFile(const tovi::FileDialog &) override { return {}; }
};

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// The fastest of `runs` calls of f, in milliseconds.
template <class F>
double bestOf(int runs, F f)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, msSince(t));
    }
    return best;
}

inline std::vector<std::string> &missedTargets()
{
    static std::vector<std::string> missed;
    return missed;
}

// One figure in milliseconds; a target of 0 or less is none, the figure is for comparison.
inline void report(const char *what, double value, double target)
{
    const bool pass = target <= 0 || value < target;
    if (!pass) missedTargets().emplace_back(what);
    if (target > 0)
        std::printf("%-56s %9.4f ms   (target < %g ms)  %s\n", what, value, target, pass ? "PASS" : "MISS");
    else
        std::printf("%-56s %9.4f ms\n", what, value);
}

// The run's exit code: 0 when every target was met, 1 when one was missed, which it names.
inline int finish()
{
    const std::vector<std::string> &missed = missedTargets();
    if (missed.empty()) {
        std::printf("all targets met\n");
        return 0;
    }
    std::printf("%zu target(s) missed:\n", missed.size());
    for (const std::string &m : missed)
        std::printf("  MISSED: %s\n", m.c_str());
    return 1;
}

} // namespace bench
