#include "untSettingsFile.h"

#include "pageCatalog.h"
#include "untFunc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTextCodec>

namespace kliro {

namespace {

QTextCodec *fileCodec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("windows-1251");
    return codec;
}

// "Файл испорчен!" and, on the same line, where and what: one line per fault, so several
// faults of one file read as a list.
QString corruptAt(int line, const QString &what)
{
    return FileCorruptText() + QStringLiteral(u" Строка %1: %2").arg(line).arg(what);
}

QString truncatedText(int line)
{
    return corruptAt(line, QStringLiteral(u"не хватает данных, файл оборван"));
}

// Two characters that should have been a hex byte, as they can be read in a message:
// characters that do not print are given by their code.
QString notHexText(int line, const QString &chars)
{
    QString shown;
    for (const QChar c : chars)
        shown += c.isPrint() ? QString(c)
                             : QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return corruptAt(line, QStringLiteral(u"«%1» — не шестнадцатеричное число").arg(shown));
}

// Why a file could not be read, in the technician's words.
QString readFailureReason(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral(u"файл не найден");
    if (!info.isReadable())
        return QStringLiteral(u"нет прав на чтение файла");
    return QStringLiteral(u"файл недоступен для чтения");
}

// Why a safe save failed. The new file is first written beside the old one, so the folder
// itself must take a new file.
QString saveFailureReason(const QString &path, qsizetype bytes)
{
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        return QStringLiteral(u"папка «%1» не найдена")
            .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (!folder.isWritable())
        return QStringLiteral(u"нет прав на запись в папку «%1»")
            .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (info.exists() && !info.isWritable())
        return QStringLiteral(u"нет прав на запись в файл");
    const QStorageInfo storage(folder.absoluteFilePath());
    if (storage.isValid() && storage.bytesAvailable() < bytes)
        return QStringLiteral(u"на диске не хватает места");
    return QStringLiteral(u"ошибка записи на диск");
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The file's lines without their ends; a lone LF counts as a line end too, and the end that
// closes the last line does not open another one.
QList<QByteArray> splitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!bytes.isEmpty() && bytes.endsWith('\n'))
        lines.removeLast();
    if (bytes.isEmpty())
        lines.clear();
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

// Reads the hex byte at `pos` of `line`; reports and gives nothing when it is missing or is
// not two hex digits.
std::optional<quint8> readHexByte(const QByteArray &line, qsizetype pos, int lineNumber,
                                  const ErrorSink &errors)
{
    if (pos + 2 > line.size()) {
        errors(ErrorKind::FileCorrupt, truncatedText(lineNumber));
        return std::nullopt;
    }
    const int high = hexValue(line[pos]);
    const int low = hexValue(line[pos + 1]);
    if (high < 0 || low < 0) {
        errors(ErrorKind::FileCorrupt,
               notHexText(lineNumber, fileCodec()->toUnicode(line.mid(pos, 2))));
        return std::nullopt;
    }
    return quint8(high * 16 + low);
}

std::optional<QByteArray> readFileBytes(const QString &path, const ErrorSink &errors)
{
    const auto refuse = [&](const QString &reason) {
        errors(ErrorKind::FileAccess,
               QStringLiteral(u"Не удалось открыть файл «%1»: %2").arg(path, reason));
        return std::nullopt;
    };
    // A device or a pipe typed as the name would be read for ever; only plain files hold
    // settings.
    const QFileInfo info(path);
    if (info.isDir())
        return refuse(QStringLiteral(u"это папка"));
    if (info.exists() && !info.isFile())
        return refuse(QStringLiteral(u"это не файл, а устройство или канал"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(readFailureReason(path));
    // A real settings file is under a kilobyte plus its description; a huge file picked by
    // mistake is refused before it fills the memory.
    const QByteArray bytes = file.read(MaxSettingsFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        errors(ErrorKind::FileAccess,
               QStringLiteral(u"Не удалось прочитать файл «%1»: ошибка чтения с диска").arg(path));
        return std::nullopt;
    }
    if (bytes.size() > MaxSettingsFileBytes)
        return refuse(QStringLiteral(u"файл слишком велик для файла настроек"));
    return bytes;
}

// The shared state's sink, which may be unset.
ErrorSink reportTo(const SharedData &data)
{
    return [&data](ErrorKind kind, const QString &text) { data.reportError(kind, text); };
}

} // namespace

std::optional<SettingsFileContents> ParseSettingsFile(const QByteArray &bytes,
                                                      const ErrorSink &errors)
{
    // A text editor may put a UTF-8 byte-order mark in front of a file it saved; the time and
    // the description are then UTF-8 too.
    static const QByteArray utf8Mark("\xEF\xBB\xBF");
    const bool utf8 = bytes.startsWith(utf8Mark);
    QTextCodec *const textCodec = utf8 ? QTextCodec::codecForName("UTF-8") : fileCodec();
    const QList<QByteArray> lines = splitLines(utf8 ? bytes.mid(utf8Mark.size()) : bytes);
    SettingsFileContents contents;
    bool regionBad = false;

    for (int region = 0; region < RegionCount; ++region) {
        const int lineNumber = region + 1;
        if (region >= lines.size()) {
            errors(ErrorKind::FileCorrupt, truncatedText(lineNumber));
            return std::nullopt;
        }
        const QByteArray &line = lines[region];
        qsizetype pos = 0;
        for (int address = RegionFirst(region); address <= RegionLast(region); ++address) {
            const auto value = readHexByte(line, pos, lineNumber, errors);
            if (!value)
                return std::nullopt;
            contents.image[address] = *value;
            pos += 2;
        }
        const auto sum = readHexByte(line, pos, lineNumber, errors);
        if (!sum)
            return std::nullopt;
        // A bad region is reported and reading goes on, so every bad line shows once.
        if (*sum != ImageChecksum(contents.image, RegionFirst(region), RegionLast(region))) {
            errors(
                ErrorKind::FileCorrupt,
                corruptAt(lineNumber,
                          QStringLiteral(u"контрольная сумма строки не совпадает с её данными")));
            regionBad = true;
        }
    }

    const int checksumLine = RegionCount + 1;
    if (lines.size() < checksumLine) {
        errors(ErrorKind::FileCorrupt, truncatedText(checksumLine));
        return std::nullopt;
    }
    const auto checksum = readHexByte(lines[checksumLine - 1], 0, checksumLine, errors);
    if (!checksum)
        return std::nullopt;
    contents.image[ChecksumAddress] = *checksum;

    if (regionBad)
        return std::nullopt;
    if (ImageChecksum(contents.image, 0, LastSettingsAddress) != *checksum) {
        errors(ErrorKind::FileCorrupt,
               corruptAt(checksumLine,
                         QStringLiteral(u"контрольная сумма не совпадает с данными файла")));
        return std::nullopt;
    }

    // Line 16 is the time of saving; everything after it is the description.
    QStringList description;
    for (qsizetype i = checksumLine; i < lines.size(); ++i) {
        const QString text = textCodec->toUnicode(lines[i]);
        if (i == checksumLine)
            contents.changed = text;
        else
            description << text;
    }
    contents.description = description.join(u'\n');
    return contents;
}

std::optional<SettingsFileContents> ReadSettingsFile(const QString &path, const ErrorSink &errors)
{
    const auto bytes = readFileBytes(path, errors);
    if (!bytes)
        return std::nullopt;
    return ParseSettingsFile(*bytes, errors);
}

bool LoadSettingsBytes(SharedData &data, const QByteArray &bytes, const QString &path)
{
    const auto contents = ParseSettingsFile(bytes, reportTo(data));
    if (!contents)
        return false;

    PutSettingsOnPages(data, contents->image,
                       QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
                       contents->changed, contents->description);
    return true;
}

void PutSettingsOnPages(SharedData &data, const ImageBytes &image, const QString &fileName,
                        const QString &changed, const QString &description)
{
    std::copy(image.begin(), image.begin() + ChecksumAddress + 1, data.SettingsImage.begin());
    DecodeAll(data);
    data.dataPresent = true;
    data.provenance.fileName = fileName;
    data.provenance.changed = changed;
    data.provenance.description = description;
}

bool LoadSettingsFile(SharedData &data, const QString &path)
{
    const auto bytes = readFileBytes(path, reportTo(data));
    return bytes && LoadSettingsBytes(data, *bytes, path);
}

QString SettingsFileName(const QString &typedName)
{
    if (typedName.endsWith(SettingsFileSuffix, Qt::CaseSensitive))
        return typedName;
    return typedName + QString::fromUtf16(SettingsFileSuffix);
}

QByteArray SettingsFileText(const ImageBytes &image, const QString &timeStamp,
                            const QString &description)
{
    static constexpr char lineEnd[] = "\r\n";
    QByteArray text;
    text.reserve(2 * ImageSize + 64 + description.size());
    for (int region = 0; region < RegionCount; ++region) {
        const int first = RegionFirst(region);
        const int last = RegionLast(region);
        for (int address = first; address <= last; ++address)
            AppendHex(text, image[address]);
        AppendHex(text, ImageChecksum(image, first, last));
        text += lineEnd;
    }
    AppendHex(text, image[ChecksumAddress]);
    text += lineEnd;
    text += fileCodec()->fromUnicode(timeStamp);
    text += lineEnd;
    QString lines = description;
    lines.remove(u'\r');
    lines.replace(u'\n', QStringLiteral("\r\n"));
    text += fileCodec()->fromUnicode(lines);
    text += lineEnd;
    return text;
}

QString CharactersFileCannotHold(QStringView text)
{
    QList<char32_t> foreign;
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (!fileCodec()->canEncode(one) && !foreign.contains(c))
            foreign.append(c);
    }
    return QString::fromUcs4(foreign.constData(), foreign.size());
}

std::optional<QString> SaveSettingsFile(SharedData &data, const QString &typedName,
                                        const QDateTime &when)
{
    const QString path = SettingsFileName(typedName);

    // A file marked read-only is refused even where the rights would let us replace it.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isDir() &&
        !(existing.permissions() & QFileDevice::WriteOwner)) {
        data.reportError(
            ErrorKind::FileAccess,
            QStringLiteral(u"Не удалось сохранить файл «%1»: файл защищён от записи").arg(path));
        return std::nullopt;
    }

    // Files are windows-1251: a character it cannot hold would come back as "?", so the
    // technician is told before anything is written.
    const QString foreign = CharactersFileCannotHold(data.provenance.description);
    if (!foreign.isEmpty()) {
        data.reportError(ErrorKind::FileAccess,
                         QStringLiteral(u"Не удалось сохранить файл «%1»: в описании есть символы, "
                                        u"которых нет в кодировке файла: %2")
                             .arg(path, foreign));
        return std::nullopt;
    }

    EncodeAll(data);
    data.SettingsImage[ChecksumAddress] = ImageChecksum(data.SettingsImage, 0, LastSettingsAddress);

    const QByteArray text =
        SettingsFileText(data.SettingsImage, FormatNow(when), data.provenance.description);
    QString reason;
    if (!WriteFileWhole(path, text, &reason)) {
        data.reportError(ErrorKind::FileAccess,
                         QStringLiteral(u"Не удалось сохранить файл «%1»: %2").arg(path, reason));
        return std::nullopt;
    }
    return path;
}

bool WriteFileWhole(const QString &path, const QByteArray &text, QString *reason,
                    FileReaders readers)
{
    // QSaveFile keeps the old file until the new one is complete. Unbuffered, a short write
    // (disk full, file size limit) shows in write()'s count; buffered, Qt would let commit()
    // succeed with a truncated file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (reason)
            *reason = saveFailureReason(path, text.size());
        return false;
    }
    // Set on the new file before a byte goes in; it takes the old file's place with its mode,
    // which QSaveFile would otherwise copy from the file replaced. Where the file system keeps
    // no modes this does nothing, and the save goes on.
    if (readers == FileReaders::Owner)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(text) != text.size() || !file.commit()) {
        if (reason)
            *reason = saveFailureReason(path, text.size());
        return false;
    }
    return true;
}

} // namespace kliro
