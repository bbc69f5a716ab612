// The settings file (.kls): the image as hex text, one region a line with the region's sum,
// then the checksum line, the time of saving and the description, in windows-1251 with CR LF.
#pragma once

#include "untData.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace kliro {

inline constexpr auto SettingsFileSuffix = u".kls";

// Larger files are refused unread: settings and any sensible description fit many times over.
inline constexpr qsizetype MaxSettingsFileBytes = 16 * 1024 * 1024;

// What a file holds once every check has passed.
struct SettingsFileContents
{
    ImageBytes image{};  // bytes 0..334 from the file, the rest 0
    QString changed;     // line 16, the time it was saved
    QString description; // lines 17 and following, joined by "\n"
};

// Reads and checks a file without touching any settings: every message the load would show
// goes to `errors`, in order; nothing is returned when the file is rejected.
std::optional<SettingsFileContents> ParseSettingsFile(const QByteArray &bytes,
                                                      const ErrorSink &errors);
std::optional<SettingsFileContents> ReadSettingsFile(const QString &path, const ErrorSink &errors);

// Settings from outside the panel put on the pages: bytes 0..334 of `image` replaced, the pages
// decoded, data marked present, the provenance page showing `fileName`, `changed` and
// `description`. What a file's load does once it is accepted, and a journal entry's too.
void PutSettingsOnPages(SharedData &data, const ImageBytes &image, const QString &fileName,
                        const QString &changed, const QString &description);

// "Загрузить" of a file's bytes already in memory; `path` is what the provenance page shows.
bool LoadSettingsBytes(SharedData &data, const QByteArray &bytes, const QString &path);

// "Загрузить": reads and checks the file; only when it is accepted are bytes 0..334 of the
// image replaced, the pages decoded, data marked present and the provenance page set. A
// rejected file leaves everything as it was.
bool LoadSettingsFile(SharedData &data, const QString &path);

// The characters of `text` that a settings file (windows-1251) cannot hold, each once, whole
// (a character beyond the first 65536 is not split into halves); empty when all of it fits.
QString CharactersFileCannotHold(QStringView text);

// The name a save uses: ".kls" appended unless the name already ends in exactly ".kls".
QString SettingsFileName(const QString &typedName);

// The file's bytes for an image whose byte 334 is already its checksum.
QByteArray SettingsFileText(const ImageBytes &image, const QString &timeStamp,
                            const QString &description);

// Who may read a file the program writes. Settings files and backups hold the users'
// passwords: on Linux they are their owner's alone (0600), new or replaced, as the journal is;
// a file system without modes (FAT, SMB) takes them as it can. Other documents keep the mode a
// new file gets, or the one of the file they replace.
enum class FileReaders
{
    Owner,
    AsUsual,
};

// Writes the file whole or not at all (a previous file survives a failure); on a failure,
// `reason` says why in the technician's words.
bool WriteFileWhole(const QString &path, const QByteArray &text, QString *reason,
                    FileReaders readers = FileReaders::Owner);

// "Сохранить": EncodeAll, the checksum into byte 334, then the file, written whole or not at
// all (the previous file survives a failed save). Returns the path written, or nothing after
// reporting the failure.
std::optional<QString> SaveSettingsFile(SharedData &data, const QString &typedName,
                                        const QDateTime &when = QDateTime::currentDateTime());

} // namespace kliro
