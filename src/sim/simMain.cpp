// kliro-panel-sim: an emulated КЛИРО panel on a pseudo-terminal (or behind a given serial
// device), for trying the configurator and kliro-tool without a panel, and for training on
// the faults of real lines.
#include "untPanelSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <csignal>
#include <unistd.h>

using namespace kliro::sim;
using namespace Qt::StringLiterals;

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    (void)!::write(signalPipe[1], "q", 1);
}

// "\r", "\n", "\t", "\\" and "\xHH" in a noise option.
QByteArray unescape(const QString &text)
{
    const QByteArray in = text.toLocal8Bit();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < in.size()) {
            out += char(in.mid(i + 1, 2).toUInt(nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(u"Эмулятор прибора КЛИРО: отвечает на запросы конфигуратора по "
                       u"последовательной линии (по умолчанию — на новом псевдотерминале)."));
    parser.addHelpOption();
    const auto option = [&parser](const QString &name, const QString &help,
                                  const QString &value = {}) {
        parser.addOption(QCommandLineOption(name, help, value));
        return name;
    };
    const QString file = option(u"file"_s, u"память прибора из файла настроек .kls"_s, u"ФАЙЛ"_s);
    const QString device = option(
        u"device"_s, u"работать через это устройство, а не псевдотерминал"_s, u"УСТРОЙСТВО"_s);
    const QString link = option(
        u"link"_s, u"символьная ссылка на псевдотерминал (сохраняется после возврата линии)"_s,
        u"ПУТЬ"_s);
    const QString noReply = option(u"no-reply"_s, u"не отвечать на запросы"_s);
    const QString wrongAddress =
        option(u"wrong-address"_s, u"отвечать с адресом, смещённым на N"_s, u"N"_s);
    const QString corruptEcho = option(u"corrupt-echo"_s, u"искажать последнюю цифру эха записи"_s);
    const QString lowerCase =
        option(u"lower-case"_s, u"шестнадцатеричные цифры ответов строчными буквами"_s);
    const QString faultFrom =
        option(u"fault-from"_s, u"ошибки одного ответа — начиная с запроса N (счёт с 0)"_s, u"N"_s);
    const QString faultCount =
        option(u"fault-count"_s, u"ошибки одного ответа — для N запросов"_s, u"N"_s);
    const QString pieces = option(u"pieces"_s, u"передавать каждый ответ N частями"_s, u"N"_s);
    const QString piecePause =
        option(u"piece-pause"_s, u"пауза между частями ответа, мс"_s, u"МС"_s);
    const QString noise = option(
        u"noise"_s, u"помехи перед каждым ответом (допустимы \\r \\n \\t \\xHH)"_s, u"ТЕКСТ"_s);
    const QString noiseInside = option(
        u"noise-inside"_s, u"помехи между символами каждого ответа (как --noise)"_s, u"ТЕКСТ"_s);
    const QString delay = option(u"delay"_s, u"задержка перед каждым ответом, мс"_s, u"МС"_s);
    const QString pace = option(u"pace"_s, u"темп линии 57600 бод (около 0,174 мс на символ)"_s);
    const QString hangUp =
        option(u"hang-up-at"_s, u"обрыв линии на запросе N (счёт с 0)"_s, u"N"_s);
    const QString storeWrong =
        option(u"store-wrong"_s,
               u"подтверждать запись адреса N верным эхом, но хранить другой байт"_s, u"N"_s);
    const QString returnAfter =
        option(u"return-after"_s, u"после обрыва вернуть линию через МС миллисекунд"_s, u"МС"_s);
    parser.process(app);

    PanelSim panel;
    if (parser.isSet(file)) {
        QString errors;
        const auto memory = PanelSim::memoryFromFile(parser.value(file), &errors);
        if (!memory) {
            err << errors << u"Файл не принят: "_s << parser.value(file) << Qt::endl;
            return 1;
        }
        panel.setMemory(*memory);
    }

    PanelFaults faults;
    faults.noReply = parser.isSet(noReply);
    faults.wrongAddressOffset = parser.value(wrongAddress).toInt();
    faults.corruptEcho = parser.isSet(corruptEcho);
    faults.lowerCase = parser.isSet(lowerCase);
    faults.faultFrom = parser.value(faultFrom).toInt();
    faults.faultCount = parser.isSet(faultCount) ? parser.value(faultCount).toInt() : -1;
    faults.pieces = parser.isSet(pieces) ? parser.value(pieces).toInt() : 1;
    faults.piecePauseMs = parser.value(piecePause).toInt();
    faults.noise = unescape(parser.value(noise));
    faults.noiseInside = unescape(parser.value(noiseInside));
    faults.replyDelayMs = parser.value(delay).toInt();
    faults.pace57600 = parser.isSet(pace);
    faults.hangUpAtRequest = parser.isSet(hangUp) ? parser.value(hangUp).toInt() : -1;
    faults.storeWrongAddress = parser.isSet(storeWrong) ? parser.value(storeWrong).toInt() : -1;
    panel.setFaults(faults);

    QString error;
    const bool opened = parser.isSet(device) ? panel.openDevice(parser.value(device), &error)
                                             : panel.openPseudoTerminal(parser.value(link), &error);
    if (!opened) {
        err << error << Qt::endl;
        return 1;
    }
    out << u"Эмулятор прибора КЛИРО: "_s << panel.portPath() << Qt::endl;

    // A hung-up line comes back only when asked, and then only once per hang-up.
    QTimer watch;
    const int returnMs = parser.value(returnAfter).toInt();
    if (parser.isSet(returnAfter) && !parser.isSet(device)) {
        faults.hangUpAtRequest = -1; // the returned line works
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!panel.hungUp())
                return;
            watch.stop();
            err << u"Линия оборвана"_s << Qt::endl;
            QTimer::singleShot(returnMs, [&] {
                panel.setFaults(faults);
                QString reopenError;
                if (panel.reconnect(&reopenError))
                    err << u"Линия восстановлена: "_s << panel.portPath() << Qt::endl;
                else
                    err << reopenError << Qt::endl;
            });
        });
        watch.start(50);
    }

    if (::pipe(signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    QSocketNotifier quit(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    return app.exec();
}
