// Start-up: the editor's window against a bare Qt window, each started as a process of its own
// until its first paint, so that loading the shared libraries counts. Figures are medians over
// alternating runs; the target is the editor within 1.3 times the bare window's time.
#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

extern char **environ;

namespace {

struct Run {
    double ms = 0;
    double maxRssMb = 0;
};

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

bool runOnce(const QByteArray &program, Run &run)
{
    char *argv[] = {const_cast<char *>(program.constData()), nullptr};
    // What the programs say on the way (Qt's notes on the platform) is not the benchmark's.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const double start = nowMs();
    pid_t pid;
    const int spawned = posix_spawn(&pid, program.constData(), &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    run.ms = nowMs() - start;
    run.maxRssMb = usage.ru_maxrss / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString here = QCoreApplication::applicationDirPath();
    const QByteArray bare = QDir(here).filePath(QStringLiteral("startup_bare")).toLocal8Bit();
    const QByteArray window = QDir(here).filePath(QStringLiteral("startup_window")).toLocal8Bit();

    // The window reads and writes its settings and recovery folder: fresh ones, not the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    constexpr int kRuns = 15;
    std::vector<double> bareMs, windowMs, bareRss, windowRss;
    Run run;
    // A first run of each warms the file cache and is not counted.
    if (!runOnce(bare, run) || !runOnce(window, run)) {
        std::fprintf(stderr, "could not start %s or %s\n", bare.constData(), window.constData());
        return 2;
    }
    for (int i = 0; i < kRuns; ++i) {
        if (!runOnce(bare, run)) return 2;
        bareMs.push_back(run.ms);
        bareRss.push_back(run.maxRssMb);
        if (!runOnce(window, run)) return 2;
        windowMs.push_back(run.ms);
        windowRss.push_back(run.maxRssMb);
    }
    const double b = bench::median(bareMs), w = bench::median(windowMs);
    bench::report("start-up, bare Qt window (first paint, median)", b, 0);
    bench::report("start-up, editor window (first paint, median)", w, 1.3 * b);
    std::printf("%-56s %9.2f MB\n", "peak memory, bare Qt window", bench::median(bareRss));
    std::printf("%-56s %9.2f MB\n", "peak memory, editor window", bench::median(windowRss));
    std::printf("%-56s %9.2f\n", "ratio editor / bare", w / b);
    return bench::finish();
}
