// A real X screen with a real window manager for the tests that need one: Xvfb with openbox,
// started before the application so that Qt draws on it, stopped with the test. Where either
// program is missing the test runs offscreen and its cases skip themselves.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace kliro::test {

class WindowManagerScreen
{
public:
    // `screen` as "WIDTHxHEIGHT".
    explicit WindowManagerScreen(const QByteArray &screen)
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        for (const char *program : {"Xvfb", "openbox", "xdotool", "xprop"})
            if (!onPath(program)) {
                missing = QStringLiteral("%1 is not installed").arg(QLatin1StringView(program));
                return;
            }
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        const QByteArray fd = QByteArray::number(pipeFds[1]);
        const QByteArray geometry = screen + "x24";
        const char *xvfbArgs[] = {"Xvfb",      "-displayfd", fd.constData(),
                                  "-screen",   "0",          geometry.constData(),
                                  "-nolisten", "tcp",        nullptr};
        xvfb = spawn(xvfbArgs);
        ::close(pipeFds[1]);
        display = readDisplay(pipeFds[0]);
        ::close(pipeFds[0]);
        if (display.isEmpty()) {
            missing = QStringLiteral("Xvfb did not start");
            return;
        }
        setenv("DISPLAY", display.constData(), 1);
        const char *openboxArgs[] = {"openbox", "--sm-disable", nullptr};
        openbox = spawn(openboxArgs);
        // The window manager is there once it names itself on the root window.
        for (int tries = 0; tries < 100; ++tries) {
            if (run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id")) {
                setenv("QT_QPA_PLATFORM", "xcb", 1);
                ready = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        missing = QStringLiteral("openbox did not start");
    }

    ~WindowManagerScreen()
    {
        for (pid_t pid : {openbox, xvfb})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }

    WindowManagerScreen(const WindowManagerScreen &) = delete;
    WindowManagerScreen &operator=(const WindowManagerScreen &) = delete;

    bool ready = false;
    QString missing; // why not, when not ready
    QByteArray display;

    // A program's standard output, run to its end (before the application exists: no Qt).
    static QByteArray run(const QStringList &arguments)
    {
        QByteArray command;
        for (const QString &argument : arguments)
            command += '\'' + argument.toLocal8Bit() + "' ";
        command += "2>/dev/null";
        QByteArray output;
        if (FILE *pipe = popen(command.constData(), "r")) {
            char buffer[512];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                output.append(buffer, qsizetype(n));
            pclose(pipe);
        }
        return output;
    }

private:
    static bool onPath(const char *program)
    {
        return !run({QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("command -v %1").arg(QLatin1StringView(program))})
                    .isEmpty();
    }

    static pid_t spawn(const char *const *arguments)
    {
        // Their chatter stays out of the test's output.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int failed = posix_spawnp(&pid, arguments[0], &quiet, nullptr,
                                        const_cast<char *const *>(arguments), environ);
        posix_spawn_file_actions_destroy(&quiet);
        return failed ? -1 : pid;
    }

    static QByteArray readDisplay(int fd)
    {
        QByteArray number;
        pollfd wait{fd, POLLIN, 0};
        while (poll(&wait, 1, 10000) > 0) {
            char c;
            if (::read(fd, &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        return number.isEmpty() ? QByteArray() : ':' + number;
    }

    pid_t xvfb = -1;
    pid_t openbox = -1;
};

} // namespace kliro::test
