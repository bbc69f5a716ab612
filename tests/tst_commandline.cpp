// The three programs' command lines as a technician meets them: their help and version, and
// wrong uses of kliro-tool and kliro-panel-sim, each with its exit status and the first words of
// each line it prints. The ports are real: a pseudo-terminal of the emulated panel, held by
// another open port or closed to the user who runs the tool.
#include "emulatedPanel.h"
#include "transferLine.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace kliro;
using namespace kliro::test;

namespace {

enum class Program
{
    Configurator,
    Tool,
    Sim
};
// What the port in the arguments ("PORT") is: the emulated panel's line, free, held open by
// another program, or one the user may not open.
enum class PortState
{
    Free,
    Busy,
    Forbidden
};

QString programPath(Program program)
{
    switch (program) {
    case Program::Configurator:
        return QStringLiteral(KLIRO_CONFIGURATOR);
    case Program::Tool:
        return qEnvironmentVariable("KLIRO_TOOL");
    case Program::Sim:
        return QStringLiteral(KLIRO_PANEL_SIM);
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Program)
Q_DECLARE_METATYPE(PortState)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void uses_data();
    void uses();
};

void TestCommandLine::uses_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<PortState>("port");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("onStandardError");
    // Each printed line starts as the one here, in order; a longer output may follow.
    QTest::addColumn<QStringList>("starts");

    const auto row = [](const char *name, Program program, const QStringList &arguments, int status,
                        bool onError, const QStringList &starts, PortState port = PortState::Free) {
        QTest::newRow(name) << program << arguments << port << status << onError << starts;
    };
    const auto tool = Program::Tool;
    const auto sim = Program::Sim;
    const QString more = QStringLiteral(u"Подробнее: kliro-tool --help");
    const QString moreSim = QStringLiteral(u"Подробнее: kliro-panel-sim --help");
    const QString portFailed = QStringLiteral(u"kliro-tool: Ошибка подключения к порту!");

    // Help and version: on standard output, status 0, the configurator without a window.
    row("configurator --help", Program::Configurator, {u"--help"_qs}, 0, false,
        {u"КЛИРО Конфигуратор: "_qs, u""_qs, u"Использование: kliro-configurator "_qs});
    row("configurator --version", Program::Configurator, {u"--version"_qs}, 0, false,
        {u"kliro-configurator 1.0"_qs});
    row("tool --version", tool, {u"--version"_qs}, 0, false, {u"kliro-tool 1.0"_qs});
    row("sim --version", sim, {u"--version"_qs}, 0, false, {u"kliro-panel-sim 1.0"_qs});
    row("sim --help", sim, {u"-h"_qs}, 0, false, {u"Эмулятор прибора КЛИРО: "_qs});
    row("tool command --help", tool, {u"journal"_qs, u"--help"_qs}, 0, false,
        {u"Использование:"_qs, u"  kliro-tool journal [--journal ФАЙЛ] [--site"_qs});
    row("tool command -h after arguments", tool, {u"write"_qs, u"--port"_qs, u"PORT"_qs, u"-h"_qs},
        0, false,
        {u"Использование:"_qs, u"  kliro-tool write --port ПОРТ"_qs, u"      "_qs, u""_qs});

    // kliro-tool's wrong uses: status 2, the use and where to read more.
    row("tool without a command", tool, {}, 2, true, {u"kliro-tool: не указана команда"_qs, more});
    row("tool unknown command", tool, {u"frob"_qs}, 2, true,
        {u"kliro-tool: неизвестная команда «frob»"_qs, more});
    row("tool read without a port", tool, {u"read"_qs, u"x.kls"_qs}, 2, true,
        {u"kliro-tool: использование: kliro-tool read --port ПОРТ"_qs, more});
    // Failures at run time: status 1, every line after the tool's name.
    row("tool check of a missing file", tool, {u"check"_qs, u"/nonexistent/none.kls"_qs}, 1, true,
        {u"kliro-tool: Не удалось открыть файл"_qs});
    row("tool read from no such device", tool,
        {u"read"_qs, u"--port"_qs, u"/dev/kliro-no-such-port"_qs, u"out.kls"_qs}, 1, true,
        {portFailed, u"kliro-tool: Порт /dev/kliro-no-such-port: нет такого устройства."_qs});
    row("tool read from a busy port", tool, {u"read"_qs, u"--port"_qs, u"PORT"_qs, u"out.kls"_qs},
        1, true, {portFailed, u"kliro-tool: Порт PORT занят другой программой"_qs},
        PortState::Busy);
    row("tool fingerprint of a busy port", tool, {u"fingerprint"_qs, u"--port"_qs, u"PORT"_qs}, 1,
        true, {portFailed, u"kliro-tool: Порт PORT занят другой программой"_qs}, PortState::Busy);
    // The journal in a folder anyone may write, so that its opening, said first, does not fail.
    row("tool read without the right", tool,
        {u"read"_qs, u"--port"_qs, u"PORT"_qs, u"--journal"_qs, u"OPEN/journal.sqlite"_qs,
         u"OPEN/out.kls"_qs},
        1, true,
        {portFailed,
         u"kliro-tool: Порт PORT: нет прав на его открытие. Последовательные порты открывают "
         u"члены группы dialout"_qs},
        PortState::Forbidden);

    // kliro-panel-sim's wrong uses: status 2, in Russian, the value it refused.
    row("sim unknown option", sim, {u"--bogus"_qs}, 2, true,
        {u"kliro-panel-sim: неизвестный параметр «--bogus»"_qs, moreSim});
    row("sim word for a number", sim, {u"--pieces"_qs, u"abc"_qs}, 2, true,
        {u"kliro-panel-sim: «--pieces» ждёт целое число от 1, а не «abc»"_qs, moreSim});
    row("sim no pieces", sim, {u"--pieces=0"_qs}, 2, true,
        {u"kliro-panel-sim: «--pieces» ждёт целое число от 1, а не «0»"_qs});
    row("sim negative delay", sim, {u"--delay"_qs, u"-5"_qs}, 2, true,
        {u"kliro-panel-sim: «--delay» ждёт целое неотрицательное число, а не «-5»"_qs});
    row("sim number with a tail", sim, {u"--hang-up-at"_qs, u"3x"_qs}, 2, true,
        {u"kliro-panel-sim: «--hang-up-at» ждёт целое неотрицательное число, а не «3x»"_qs});
    row("sim value missing", sim, {u"--no-reply"_qs, u"--file"_qs}, 2, true,
        {u"kliro-panel-sim: после «--file» не указано значение ФАЙЛ"_qs});
    row("sim value to a flag", sim, {u"--pace=yes"_qs}, 2, true,
        {u"kliro-panel-sim: параметр «--pace» не принимает значения"_qs});
    row("sim stray argument", sim, {u"panel.kls"_qs}, 2, true,
        {u"kliro-panel-sim: лишний аргумент «panel.kls»"_qs});
    // A value that is a number but no file: the run's own failure, status 1.
    row("sim file not accepted", sim, {u"--file"_qs, u"/nonexistent/none.kls"_qs}, 1, true,
        {u"Не удалось открыть файл"_qs});
}

void TestCommandLine::uses()
{
    QFETCH(Program, program);
    QFETCH(QStringList, arguments);
    QFETCH(PortState, port);
    QFETCH(int, status);
    QFETCH(bool, onStandardError);
    QFETCH(QStringList, starts);

    EmulatedPanel emulated;
    // The device itself, not the link to it in the test's folder (which only root may enter).
    const QString device = QFileInfo(emulated.panel.portPath()).canonicalFilePath();
    QTemporaryDir open;
    QVERIFY(open.isValid());
    QVERIFY(QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777)));
    for (QString &argument : arguments)
        argument.replace(u"PORT"_qs, device).replace(u"OPEN"_qs, open.path());
    for (QString &start : starts)
        start.replace(u"PORT"_qs, device);

    // Another program's hold on the port: an open QSerialPort keeps its lock file and the
    // terminal's exclusive use.
    QSerialPort holder;
    if (port == PortState::Busy) {
        holder.setPortName(device);
        QVERIFY(OpenPanelPort(holder));
    }
    QProcess process;
    QString executable = programPath(program);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LC_ALL"_qs, u"C.UTF-8"_qs);
    if (port == PortState::Forbidden) {
        if (::geteuid() == 0) {
            // root opens any device: the tool runs as nobody, outside every group.
            if (QStandardPaths::findExecutable(u"setpriv"_qs).isEmpty())
                QSKIP("setpriv (util-linux) is needed to run the tool as another user");
            arguments = QStringList{u"--reuid=nobody"_qs, u"--regid=nogroup"_qs,
                                    u"--clear-groups"_qs, u"--"_qs, executable} +
                        arguments;
            executable = QStandardPaths::findExecutable(u"setpriv"_qs);
            environment.remove(u"XDG_RUNTIME_DIR"_qs);
        } else {
            QVERIFY(QFile::setPermissions(device, QFileDevice::Permissions()));
        }
    }
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(emulated.dir.path());
    process.start(executable, arguments);
    QVERIFY2(process.waitForFinished(30000), qPrintable(executable));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == status, qPrintable(err + out));
    QCOMPARE(onStandardError ? out : err, QString());
    const QStringList lines = (onStandardError ? err : out).split(u'\n');
    QVERIFY2(lines.size() >= starts.size(), qPrintable(err + out));
    for (qsizetype i = 0; i < starts.size(); ++i)
        QVERIFY2(lines[i].startsWith(starts[i]), qPrintable(lines[i]));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
