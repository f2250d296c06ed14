// Start-up: the editor's window against a bare Qt window, each started as a process of its own,
// from the start of the process to the end of its window's first paint, so that loading the
// shared libraries counts and closing down does not. Figures are medians over alternating runs;
// the target is the editor within 1.3 times the bare window's time.
#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

extern char **environ;

namespace {

struct Run {
    double ms = 0;      // start to first paint
    double wholeMs = 0; // start to exit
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
    int painted[2];
    if (pipe(painted) != 0) return false;
    // The program tells the moment of its first paint on standard output; what it says on the
    // way (Qt's notes on the platform) is not the benchmark's.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, painted[1], 1);
    posix_spawn_file_actions_addclose(&files, painted[0]);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const double start = nowMs();
    pid_t pid;
    const int spawned = posix_spawn(&pid, program.constData(), &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    close(painted[1]);
    if (spawned != 0) {
        close(painted[0]);
        return false;
    }
    char said[64] = {};
    std::size_t got = 0;
    for (ssize_t n; got < sizeof said - 1 && (n = read(painted[0], said + got, sizeof said - 1 - got)) > 0;)
        got += std::size_t(n);
    close(painted[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    run.wholeMs = nowMs() - start;
    run.ms = std::strtod(said, nullptr) - start;
    run.maxRssMb = usage.ru_maxrss / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got > 0 && run.ms > 0;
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
    std::vector<double> bareMs, windowMs, bareWhole, windowWhole, bareRss, windowRss;
    Run run;
    // A first run of each warms the file cache and is not counted.
    if (!runOnce(bare, run) || !runOnce(window, run)) {
        std::fprintf(stderr, "could not start %s or %s\n", bare.constData(), window.constData());
        return 2;
    }
    for (int i = 0; i < kRuns; ++i) {
        if (!runOnce(bare, run)) return 2;
        bareMs.push_back(run.ms);
        bareWhole.push_back(run.wholeMs);
        bareRss.push_back(run.maxRssMb);
        if (!runOnce(window, run)) return 2;
        windowMs.push_back(run.ms);
        windowWhole.push_back(run.wholeMs);
        windowRss.push_back(run.maxRssMb);
    }
    const double b = bench::median(bareMs), w = bench::median(windowMs);
    bench::report("start-up, bare Qt window (first paint, median)", b, 0);
    bench::report("start-up, editor window (first paint, median)", w, 1.3 * b);
    bench::report("whole run with closing down, bare Qt window", bench::median(bareWhole), 0);
    bench::report("whole run with closing down, editor window", bench::median(windowWhole), 0);
    std::printf("%-56s %9.2f MB\n", "peak memory, bare Qt window", bench::median(bareRss));
    std::printf("%-56s %9.2f MB\n", "peak memory, editor window", bench::median(windowRss));
    std::printf("%-56s %9.2f\n", "ratio editor / bare", w / b);
    return bench::finish();
}
