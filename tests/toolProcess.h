// kliro-tool run as a technician runs it: a real process, its exit status and its output.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct ToolRun
{
    int status = -1; // -1: did not finish
    QString out;
    QString err;
};

// With a locale, the tool runs under LC_ALL=locale. Its data and settings folders are the
// test's own, so that no backup of a test lands among the technician's.
inline ToolRun runTool(const QStringList &args, const QString &locale = QString())
{
    static const QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    if (!locale.isEmpty())
        environment.insert(QStringLiteral("LC_ALL"), locale);
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("KLIRO_TOOL"), args);
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}
