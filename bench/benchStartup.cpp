// How fast the configurator starts and how much memory it takes, against a plain Qt Widgets
// program with a window like its own (kliro-bench-startup-bare: a tab per page of 32 labels
// over hidden drop-down lists, and a dialog). Not a test: it prints figures and their ratios
// against the goal (configurator at most 1.3 times the plain program) and judges nothing by
// exit status. The plain program does none of the configurator's own start-up work, so what
// the configurator makes before its port dialog shows in the ratio; the widget classes whose
// counts differ are listed, to tell what it made.
//
// Both programs run with KLIRO_QUIT_WHEN_SHOWN: each writes a report (see quitWhenShown.h)
// and quits as soon as its main window and the dialog over it are drawn. Started here
// alternately, each run timed from just before the spawn:
//   shown   the report's moment on the monotonic clock (the same clock here and there);
//   loaded  the libraries loaded, the program's statics set up, main about to begin;
//   exit    the process gone (quitting right after showing, so little more than shown);
//   CPU     user and system time of the whole process, all its threads, to exit: steadier
//           than wall time on a machine that others share;
//   memory  the report's VmHWM at shown, and wait4's ru_maxrss (the peak of the whole
//           process, which also starts from this small driver's own).
// The configurator runs without --demo (no emulated panel thread); the ports it lists are
// the machine's, with none attached the list is simply empty.
//
//   kliro-bench-startup [--runs N] [--platform offscreen|xcb]...
// Without --platform: offscreen, and xcb too when Xvfb is there to give it a display.
// This driver links no Qt, so that its own memory stays out of the children's figures.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr double Goal = 1.3;

long long MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

struct Census
{
    int total = 0;
    int visible = 0;
};

struct Report
{
    bool ok = false;
    long long loadedNs = 0;
    long long shownNs = 0;
    long long hwmKb = 0;
    std::map<std::string, Census> widgets;
};

Report ReadReport(const std::string &path)
{
    Report report;
    std::ifstream file(path);
    std::string key;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        fields >> key;
        if (key == "loaded-ns")
            fields >> report.loadedNs;
        else if (key == "shown-ns")
            fields >> report.shownNs;
        else if (key == "hwm-kb")
            fields >> report.hwmKb;
        else if (key == "widget") {
            std::string name;
            Census count;
            fields >> name >> count.total >> count.visible;
            report.widgets[name] = count;
        }
    }
    report.ok = report.shownNs > 0;
    return report;
}

struct Run
{
    double loadedMs = 0;
    double shownMs = 0;
    double exitMs = 0;
    double hwmMb = 0;
    double maxRssMb = 0;
    double cpuMs = 0;
};

struct Program
{
    std::string title;
    std::vector<std::string> argv;
    std::vector<Run> runs;
    Report last;
};

// Runs `program` once with KLIRO_QUIT_WHEN_SHOWN naming `reportPath`; its output goes to
// `logPath`.
bool RunOnce(Program &program, const std::vector<std::string> &environment,
             const std::string &reportPath, const std::string &logPath)
{
    unlink(reportPath.c_str());
    std::vector<std::string> env = environment;
    env.push_back("KLIRO_QUIT_WHEN_SHOWN=" + reportPath);
    std::vector<char *> envp;
    for (std::string &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = program.argv;
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);

    pid_t pid = 0;
    const long long start = MonotonicNs();
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(failed));
        return false;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const long long end = MonotonicNs();
    program.last = ReadReport(reportPath);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !program.last.ok) {
        std::fprintf(stderr, "%s: no report (exit status %d); its output is in %s\n",
                     program.title.c_str(), status, logPath.c_str());
        return false;
    }
    program.runs.push_back({(program.last.loadedNs - start) / 1e6,
                            (program.last.shownNs - start) / 1e6, (end - start) / 1e6,
                            program.last.hwmKb / 1024.0, usage.ru_maxrss / 1024.0,
                            (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3});
    return true;
}

double Median(const std::vector<Run> &runs, double Run::*field)
{
    std::vector<double> values;
    for (const Run &run : runs)
        values.push_back(run.*field);
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The classes whose counts differ between the two programs, with both counts.
std::string CensusDifference(const Report &configurator, const Report &bare, int &total)
{
    std::map<std::string, std::pair<int, int>> both;
    total = 0;
    for (const auto &[name, count] : configurator.widgets) {
        both[name].first = count.total;
        total += count.total;
    }
    for (const auto &[name, count] : bare.widgets)
        both[name].second = count.total;
    std::string text;
    for (const auto &[name, counts] : both)
        if (counts.first != counts.second)
            text += "  " + name + " " + std::to_string(counts.first) + " / " +
                    std::to_string(counts.second) + "\n";
    return text;
}

void Row(const char *what, double configurator, double bare, bool judged)
{
    const double ratio = bare > 0 ? configurator / bare : 0;
    std::printf("  %-34s %10.1f %10.1f %8.2f", what, configurator, bare, ratio);
    if (judged)
        std::printf("   %s (goal <= %.1f)", ratio <= Goal ? "PASS" : "FAIL", Goal);
    std::printf("\n");
}

// An X server of its own for the xcb runs; returns its pid, 0 when there is none.
pid_t StartXvfb(const std::string &display)
{
    const char *xvfb = "/usr/bin/Xvfb";
    if (access(xvfb, X_OK) != 0)
        return 0;
    std::vector<std::string> args = {xvfb,           display,     "-screen", "0",
                                     "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, xvfb, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return 0;
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    for (int i = 0; i < 100; ++i) {
        struct stat info
        {
        };
        if (stat(socket.c_str(), &info) == 0)
            return pid;
        usleep(50'000);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
}

void Measure(const std::string &platform, int runs, const std::string &folder)
{
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("QT_QPA_PLATFORM=", 0) != 0 && text.rfind("DISPLAY=", 0) != 0 &&
            text.rfind("KLIRO_QUIT_WHEN_SHOWN=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("QT_QPA_PLATFORM=" + platform);

    pid_t xvfb = 0;
    if (platform == "xcb") {
        const std::string display = ":" + std::to_string(90 + getpid() % 400);
        xvfb = StartXvfb(display);
        if (xvfb == 0) {
            std::printf("\nQT_QPA_PLATFORM=xcb: skipped, no Xvfb to give it a display\n");
            return;
        }
        environment.push_back("DISPLAY=" + display);
    }

    Program configurator{"configurator", {KLIRO_CONFIGURATOR}, {}, {}};
    Program bare{"plain Qt", {KLIRO_BARE}, {}, {}};
    const std::string log = folder + "/output-" + platform;

    // A first run of each, not counted: the files of both in the page cache.
    bool ok =
        RunOnce(configurator, environment, folder + "/report-configurator", log + "-configurator");
    ok = ok && RunOnce(bare, environment, folder + "/report-bare", log + "-bare");
    configurator.runs.clear();
    bare.runs.clear();
    for (int i = 0; ok && i < runs; ++i)
        ok = RunOnce(configurator, environment, folder + "/report-configurator",
                     log + "-configurator") &&
             RunOnce(bare, environment, folder + "/report-bare", log + "-bare");

    if (xvfb) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    if (!ok)
        return;

    int widgets = 0;
    const std::string difference = CensusDifference(configurator.last, bare.last, widgets);
    std::printf("\nQT_QPA_PLATFORM=%s: start to the port dialog shown, %d alternating runs each, "
                "medians\n",
                platform.c_str(), runs);
    std::printf("  %-34s %10s %10s %8s\n", "", "configur.", "plain Qt", "ratio");
    Row("libraries loaded, main begins (ms)", Median(configurator.runs, &Run::loadedMs),
        Median(bare.runs, &Run::loadedMs), false);
    Row("main window and dialog shown (ms)", Median(configurator.runs, &Run::shownMs),
        Median(bare.runs, &Run::shownMs), true);
    Row("process exit (ms)", Median(configurator.runs, &Run::exitMs),
        Median(bare.runs, &Run::exitMs), false);
    Row("CPU time to exit, user + system (ms)", Median(configurator.runs, &Run::cpuMs),
        Median(bare.runs, &Run::cpuMs), false);
    Row("peak memory at shown, VmHWM (MiB)", Median(configurator.runs, &Run::hwmMb),
        Median(bare.runs, &Run::hwmMb), false);
    Row("peak memory, ru_maxrss (MiB)", Median(configurator.runs, &Run::maxRssMb),
        Median(bare.runs, &Run::maxRssMb), true);
    std::printf("  Both quit as soon as both windows are drawn, so exit follows shown closely.\n");
    if (difference.empty())
        std::printf("  Widgets: %d of the same Qt classes in both.\n", widgets);
    else
        std::printf("  Widgets: %d in the configurator; classes that differ (configurator / "
                    "plain):\n%s",
                    widgets, difference.c_str());
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 15;
    std::vector<std::string> platforms;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--platform" && i + 1 < argc)
            platforms.push_back(argv[++i]);
        else {
            std::fprintf(stderr, "usage: kliro-bench-startup [--runs N] [--platform NAME]...\n");
            return 2;
        }
    }
    if (platforms.empty())
        platforms = {"offscreen", "xcb"};

    char folder[] = "/tmp/kliro-bench-startup-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::printf("Start-up of the configurator (no --demo) against a plain Qt Widgets program "
                "(%s); goal: at most %.1f times the plain program's time and peak memory.\n",
                "a tab per page of 32 labels over hidden drop-down lists, and a dialog", Goal);
    for (const std::string &platform : platforms)
        Measure(platform, runs, folder);
    std::printf("\nOutputs and reports of the last runs: %s\n", folder);
    return 0;
}
