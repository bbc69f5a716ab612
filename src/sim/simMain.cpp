// kliro-panel-sim: an emulated КЛИРО panel on a pseudo-terminal (or behind a given serial
// device), for trying the configurator and kliro-tool without a panel, and for training on
// the faults of real lines.
#include "untPanelSim.h"

#include <QCoreApplication>
#include <QHash>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <limits>
#include <optional>
#include <unistd.h>

using namespace kliro::sim;
using namespace Qt::StringLiterals;

namespace {

// Carries a signal into the event loop: the handler writes to end 1, a socket notifier in main
// watches end 0. It is global because a signal handler receives nothing but the signal number.
int signalPipe[2] = {-1, -1};

// Only write() is called here, since it is async-signal-safe while Qt's functions are not. The
// result is dropped: a handler has no way to report it.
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
        // A backslash at the very end has nothing to escape and is kept as it is.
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
            // For "\x0D" i stands on the x, the two characters after it give byte 13, and i moves
            // on to the D. Digits that are not hexadecimal give byte 0. With fewer than two
            // characters left the branch is not taken, so "\x4" at the end becomes "x4".
            out += char(in.mid(i + 1, 2).toUInt(nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

// The options, in the order --help lists them. A number's least value says what it counts: a
// request number, a count or milliseconds from 0, pieces from 1; the address offset may be
// negative.
enum class Kind
{
    Flag,
    Text,
    Number
};

struct Option
{
    QString name;
    QString valueName; // empty for a flag
    QString help;
    Kind kind = Kind::Flag;
    int least = 0;
};

const QList<Option> &options()
{
    static const QList<Option> list = {
        {u"file"_s, u"ФАЙЛ"_s, u"память прибора из файла настроек .kls"_s, Kind::Text},
        {u"device"_s, u"УСТРОЙСТВО"_s, u"работать через это устройство, а не псевдотерминал"_s,
         Kind::Text},
        {u"link"_s, u"ПУТЬ"_s,
         u"символьная ссылка на псевдотерминал (сохраняется после возврата линии)"_s, Kind::Text},
        {u"no-reply"_s, {}, u"не отвечать на запросы"_s},
        {u"wrong-address"_s, u"N"_s, u"отвечать с адресом, смещённым на N"_s, Kind::Number,
         std::numeric_limits<int>::min()},
        {u"corrupt-echo"_s, {}, u"искажать последнюю цифру эха записи"_s},
        {u"lower-case"_s, {}, u"шестнадцатеричные цифры ответов строчными буквами"_s},
        {u"fault-from"_s, u"N"_s, u"ошибки одного ответа — начиная с запроса N (счёт с 0)"_s,
         Kind::Number},
        {u"fault-count"_s, u"N"_s, u"ошибки одного ответа — для N запросов"_s, Kind::Number},
        {u"pieces"_s, u"N"_s, u"передавать каждый ответ N частями"_s, Kind::Number, 1},
        {u"piece-pause"_s, u"МС"_s, u"пауза между частями ответа, мс"_s, Kind::Number},
        {u"noise"_s, u"ТЕКСТ"_s, u"помехи перед каждым ответом (допустимы \\r \\n \\t \\xHH)"_s,
         Kind::Text},
        {u"noise-inside"_s, u"ТЕКСТ"_s, u"помехи между символами каждого ответа (как --noise)"_s,
         Kind::Text},
        {u"delay"_s, u"МС"_s, u"задержка перед каждым ответом, мс"_s, Kind::Number},
        {u"pace"_s, {}, u"темп линии 57600 бод (около 0,174 мс на символ)"_s},
        {u"hang-up-at"_s, u"N"_s, u"обрыв линии на запросе N (счёт с 0)"_s, Kind::Number},
        {u"store-wrong"_s, u"N"_s,
         u"подтверждать запись адреса N верным эхом, но хранить другой байт"_s, Kind::Number},
        {u"return-after"_s, u"МС"_s, u"после обрыва вернуть линию через МС миллисекунд"_s,
         Kind::Number},
    };
    return list;
}

void printHelp(QTextStream &out)
{
    QList<std::pair<QString, QString>> rows = {{u"-h, --help"_s, u"показать эту справку и выйти"_s},
                                               {u"--version"_s, u"показать версию и выйти"_s}};
    for (const Option &option : options())
        rows.append({(u"--"_s + option.name + u' ' + option.valueName).trimmed(), option.help});
    qsizetype width = 0;
    for (const auto &row : rows)
        width = std::max(width, row.first.size());
    out << u"Эмулятор прибора КЛИРО: отвечает на запросы конфигуратора по последовательной "
           u"линии (по умолчанию — на новом псевдотерминале, имя которого выводится при "
           u"запуске)."_s
        << Qt::endl
        << Qt::endl
        << u"Использование: kliro-panel-sim [ПАРАМЕТРЫ]"_s << Qt::endl
        << Qt::endl
        << u"Параметры:"_s << Qt::endl;
    for (const auto &[name, help] : rows)
        out << u"  "_s << name.leftJustified(width + 2) << help << Qt::endl;
    out << Qt::endl
        << u"Код выхода: 0 — остановлен сигналом, 1 — ошибка, 2 — неверные аргументы."_s
        << Qt::endl;
}

// The options given, by name, with their values ("" for a flag); none after a wrong use, whose
// message is then printed.
std::optional<QHash<QString, QString>> parseArguments(const QStringList &arguments,
                                                      QTextStream &err)
{
    const auto wrong = [&err](const QString &text) {
        err << u"kliro-panel-sim: "_s << text << Qt::endl
            << u"Подробнее: kliro-panel-sim --help"_s << Qt::endl;
        return std::nullopt;
    };
    QHash<QString, QString> given;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"-h" || argument == u"--help" || argument == u"--version") {
            given.insert(argument == u"--version" ? u"version"_s : u"help"_s, {});
            continue;
        }
        if (!argument.startsWith(u"--"))
            return wrong(u"лишний аргумент «%1»"_s.arg(argument));
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
        const auto option = std::find_if(options().cbegin(), options().cend(),
                                         [&name](const Option &o) { return o.name == name; });
        if (option == options().cend())
            return wrong(u"неизвестный параметр «--%1»"_s.arg(name));
        if (option->kind == Kind::Flag) {
            if (equals >= 0)
                return wrong(u"параметр «--%1» не принимает значения"_s.arg(name));
            given.insert(name, {});
            continue;
        }
        QString value;
        if (equals >= 0)
            value = argument.mid(equals + 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return wrong(u"после «--%1» не указано значение %2"_s.arg(name, option->valueName));
        if (option->kind == Kind::Number) {
            bool ok = false;
            const int number = value.toInt(&ok);
            if (!ok || number < option->least)
                return wrong(
                    option->least > 0 ? u"«--%1» ждёт целое число от %2, а не «%3»"_s.arg(name)
                                            .arg(option->least)
                                            .arg(value)
                    : option->least == 0
                        ? u"«--%1» ждёт целое неотрицательное число, а не «%2»"_s.arg(name, value)
                        : u"«--%1» ждёт целое число, а не «%2»"_s.arg(name, value));
        }
        given.insert(name, value);
    }
    return given;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    const auto given = parseArguments(app.arguments(), err);
    if (!given)
        return 2;
    if (given->contains(u"help"_s)) {
        printHelp(out);
        return 0;
    }
    if (given->contains(u"version"_s)) {
        out << QStringLiteral("kliro-panel-sim " KLIRO_VERSION) << Qt::endl;
        return 0;
    }
    const auto isSet = [&given](const char16_t *name) {
        return given->contains(QString::fromUtf16(name));
    };
    const auto value = [&given](const char16_t *name) {
        return given->value(QString::fromUtf16(name));
    };
    const auto number = [&given](const char16_t *name, int absent) {
        const QString name16 = QString::fromUtf16(name);
        return given->contains(name16) ? given->value(name16).toInt() : absent;
    };

    PanelSim panel;
    if (isSet(u"file")) {
        QString errors;
        const auto memory = PanelSim::memoryFromFile(value(u"file"), &errors);
        if (!memory) {
            err << errors << u"Файл не принят: "_s << value(u"file") << Qt::endl;
            return 1;
        }
        panel.setMemory(*memory);
    }

    PanelFaults faults;
    faults.noReply = isSet(u"no-reply");
    faults.wrongAddressOffset = number(u"wrong-address", 0);
    faults.corruptEcho = isSet(u"corrupt-echo");
    faults.lowerCase = isSet(u"lower-case");
    faults.faultFrom = number(u"fault-from", 0);
    faults.faultCount = number(u"fault-count", -1);
    faults.pieces = number(u"pieces", 1);
    faults.piecePauseMs = number(u"piece-pause", 0);
    faults.noise = unescape(value(u"noise"));
    faults.noiseInside = unescape(value(u"noise-inside"));
    faults.replyDelayMs = number(u"delay", 0);
    faults.pace57600 = isSet(u"pace");
    faults.hangUpAtRequest = number(u"hang-up-at", -1);
    faults.storeWrongAddress = number(u"store-wrong", -1);
    panel.setFaults(faults);

    QString error;
    const bool opened = isSet(u"device") ? panel.openDevice(value(u"device"), &error)
                                         : panel.openPseudoTerminal(value(u"link"), &error);
    if (!opened) {
        err << error << Qt::endl;
        return 1;
    }
    out << u"Эмулятор прибора КЛИРО: "_s << panel.portPath() << Qt::endl;

    // A hung-up line comes back only when asked, and then only once per hang-up.
    QTimer watch;
    const int returnMs = number(u"return-after", 0);
    if (isSet(u"return-after") && !isSet(u"device")) {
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
