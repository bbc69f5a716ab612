// kliro-tool read, write: "Считать" and "Записать все" against a panel on a serial line.
#include "toolCommands.h"
#include "toolOutput.h"
#include "untLink.h"
#include "untSettingsFile.h"

#include <QEventLoop>
#include <QSerialPort>
#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kliro::tool {

namespace {

bool stderrIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr));
#else
    return isatty(STDERR_FILENO);
#endif
}

// One transfer over a port of our own, with the program's messages on standard error and,
// on a terminal, the progress gauge as a line that rewrites itself.
class Session
{
public:
    explicit Session(const QString &portName)
    {
        port.setPortName(portName);
        link.setDevice(&port);
        data.errorSink = [this](ErrorKind kind, const QString &text) {
            endProgressLine();
            printErr(text);
            if (kind == ErrorKind::ChecksumMismatch)
                checksumMismatch = true;
        };
        if (stderrIsTerminal()) {
            QObject::connect(&link, &DeviceLink::transferStarted,
                             [this](const QString &text, int minimum, int maximum) {
                                 caption = text;
                                 gaugeMinimum = minimum;
                                 gaugeMaximum = maximum;
                                 showProgress(minimum);
                             });
            QObject::connect(&link, &DeviceLink::progressPosition,
                             [this](int position) { showProgress(position); });
        }
    }

    ~Session() { endProgressLine(); }

    // Runs a started transfer to its end; true when it completed.
    bool run(bool started, void (DeviceLink::*completed)())
    {
        if (!started)
            return false;
        bool done = false;
        QEventLoop loop;
        QObject::connect(&link, completed, &loop, [&done] { done = true; });
        QObject::connect(&link, &DeviceLink::transferEnded, &loop, &QEventLoop::quit);
        loop.exec();
        endProgressLine();
        return done;
    }

    SharedData data;
    QSerialPort port;
    DeviceLink link{data};
    bool checksumMismatch = false;

private:
    void showProgress(int position)
    {
        const int percent = GaugePercent(gaugeMinimum, gaugeMaximum, position);
        std::fputs(QStringLiteral(u"\r%1: %2%").arg(caption).arg(percent, 3).toLocal8Bit(), stderr);
        std::fflush(stderr);
        progressLine = true;
    }
    void endProgressLine()
    {
        if (progressLine)
            std::fputs("\n", stderr);
        progressLine = false;
    }

    QString caption;
    int gaugeMinimum = 0;
    int gaugeMaximum = 100;
    bool progressLine = false;
};

// "--port DEV FILE" in either order of the two.
bool portAndFile(const QStringList &args, QString &port, QString &file)
{
    QStringList rest = args;
    const qsizetype at = rest.indexOf(QStringLiteral("--port"));
    if (at < 0 || at + 1 >= rest.size())
        return false;
    port = rest.takeAt(at + 1);
    rest.removeAt(at);
    if (rest.size() != 1 || rest.first().startsWith(u'-') || port.isEmpty())
        return false;
    file = rest.first();
    return true;
}

} // namespace

int runRead(const QStringList &args)
{
    QString portName, outName;
    if (!portAndFile(args, portName, outName))
        return usageError(QStringLiteral(u"использование: kliro-tool read --port ПОРТ ФАЙЛ"));
    Session session(portName);
    if (!session.run(session.link.read(), &DeviceLink::readCompleted))
        return ExitFailed;
    const auto saved = SaveSettingsFile(session.data, outName);
    if (!saved)
        return ExitFailed;
    printErr(QStringLiteral(u"Сохранено: %1").arg(*saved));
    // The file holds what the panel sent, but the panel's own sum did not match it.
    return session.checksumMismatch ? ExitFailed : ExitOk;
}

int runWrite(const QStringList &args)
{
    QString portName, inName;
    if (!portAndFile(args, portName, inName))
        return usageError(QStringLiteral(u"использование: kliro-tool write --port ПОРТ ФАЙЛ"));
    Session session(portName);
    if (!LoadSettingsFile(session.data, inName))
        return ExitFailed;
    if (!session.run(session.link.writeAll(), &DeviceLink::writeCompleted))
        return ExitFailed;
    printErr(QStringLiteral(u"Записано в прибор: %1").arg(inName));
    return ExitOk;
}

} // namespace kliro::tool
