// kliro-tool check, dump, resave, fingerprint: settings files without the windows.
#include "fingerprint.h"
#include "settingsChecks.h"
#include "toolCommands.h"
#include "toolOutput.h"
#include "untFunc.h"
#include "untSettingsFile.h"

namespace kliro::tool {

namespace {

// Loads as "Загрузить" does, printing each message the program would show.
bool loadLikeProgram(SharedData &data, const QString &path)
{
    // Set before the load, so that what LoadSettingsFile reports is printed. The callers add no
    // message of their own when it returns false.
    data.errorSink = printError;
    return LoadSettingsFile(data, path);
}

QString hexByte(quint8 value)
{
    return QString::fromLatin1(HexText(value));
}

} // namespace

int runCheck(const QStringList &args)
{
    // The option counts only in first place, with the file last. "check --strict" alone is a
    // single argument beginning with a dash and gets the usage text instead of being opened as a
    // file.
    const bool strict = args.size() == 2 && args.first() == u"--strict";
    if (!(args.size() == 1 || strict) || args.last().startsWith(u'-'))
        return usageError(QStringLiteral(u"использование: kliro-tool check [--strict] ФАЙЛ"));
    SharedData data;
    if (!loadLikeProgram(data, args.last()))
        return ExitFailed;
    // After the file's own messages: what the checks before a write would say of it.
    const QList<SettingsWarning> warnings = SettingsWarnings(data, FactoryPassword(data.errorSink));
    for (const SettingsWarning &warning : warnings)
        printOut(WarningLine(warning));
    // Warnings alone do not fail the command: a file that loads with two warnings gives ExitOk,
    // and ExitFailed only with --strict.
    return strict && !warnings.isEmpty() ? ExitFailed : ExitOk;
}

int runDump(const QStringList &args)
{
    const bool hexOnly = args.size() == 2 && args.first() == u"--hex";
    if (!(args.size() == 1 || hexOnly) || args.last().startsWith(u'-'))
        return usageError(QStringLiteral(u"использование: kliro-tool dump [--hex] ФАЙЛ"));

    SharedData data;
    if (!loadLikeProgram(data, args.last()))
        return ExitFailed;
    const ImageBytes &image = data.SettingsImage;

    if (hexOnly) {
        QString line;
        // The bound is inclusive, so the checksum byte itself ends the line. The bytes follow one
        // another without separators.
        for (int address = 0; address <= ChecksumAddress; ++address)
            line += hexByte(image[address]);
        printOut(line);
        return ExitOk;
    }

    printOut(QStringLiteral(u"Файл:      %1").arg(data.provenance.fileName));
    printOut(QStringLiteral(u"Изменен:   %1").arg(data.provenance.changed));
    printOut(QString());
    printOut(QStringLiteral(u"Адрес  +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F"));
    for (int row = 0; row <= ChecksumAddress; row += 16) {
        // The address is padded to four digits: row 432 starts with "01B0". With the two spaces
        // and the one before each byte, the first byte stands under "+0" of the heading.
        QString line = QStringLiteral("%1  ").arg(row, 4, 16, QLatin1Char('0')).toUpper();
        // The second condition cuts the last row short after the checksum, when its address does
        // not fall at the end of a row.
        for (int address = row; address < row + 16 && address <= ChecksumAddress; ++address)
            line += u' ' + hexByte(image[address]);
        printOut(line);
    }
    printOut(QString());
    printOut(QStringLiteral(u"Описание:"));
    printOut(data.provenance.description);
    return ExitOk;
}

int runResave(const QStringList &args)
{
    if (args.size() != 2 || args.first().startsWith(u'-') || args.last().startsWith(u'-'))
        return usageError(QStringLiteral(u"использование: kliro-tool resave ВХОД ВЫХОД"));
    SharedData data;
    if (!loadLikeProgram(data, args.first()))
        return ExitFailed;
    const auto saved = SaveSettingsFile(data, args.last());
    if (!saved)
        return ExitFailed;
    // The name printed is the one the save returned, not the argument as typed.
    printErr(QStringLiteral(u"Сохранено: %1").arg(*saved));
    return ExitOk;
}

int runFingerprint(const QStringList &args)
{
    const QString usage =
        QStringLiteral(u"использование: kliro-tool fingerprint ФАЙЛ | fingerprint --port ПОРТ");
    // Tested before the file form, which takes exactly one argument. "--port" without a port falls
    // through to the usage text, because a lone argument with a leading dash is refused there.
    if (args.size() == 2 && args.first() == u"--port" && !args.last().isEmpty()) {
        // What the panel holds, byte for byte: the same code a write of a file with the same
        // settings leaves.
        const auto panel = readPanelSettings(args.last());
        if (!panel)
            return ExitFailed;
        printOut(ImageFingerprint(panel->SettingsImage));
        return ExitOk;
    }
    if (args.size() != 1 || args.first().startsWith(u'-'))
        return usageError(usage);
    SharedData data;
    if (!loadLikeProgram(data, args.first()))
        return ExitFailed;
    // A file is fingerprinted from its loaded settings, while the panel above is fingerprinted
    // from the image bytes it holds.
    printOut(SettingsFingerprint(data));
    return ExitOk;
}

} // namespace kliro::tool
