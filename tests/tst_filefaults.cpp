// Settings files from the outside world and disks that misbehave: each file either loads as
// the format allows or is refused with a clear message, and no file is lost or half-written.
#include "untFunc.h"
#include "untSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace kliro;

namespace {

// Gives an image whose neighbouring bytes differ, so data loaded at a shifted or swapped address
// does not pass a comparison. The result is the same on every call, which lets the tests call this
// again instead of keeping a copy.
ImageBytes varied()
{
    ImageBytes image{};
    // The value wraps at 256: address 0 holds 3, address 1 holds 32 and address 9 holds 264 - 256
    // = 8. As 29 is odd, values repeat only after 256 addresses.
    for (int address = 0; address <= LastSettingsAddress; ++address)
        image[address] = quint8(address * 29 + 3);
    // The sum is stored last because it covers the bytes filled in above; a byte changed after
    // this would leave the image with a wrong checksum.
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

// The date and description are fixed so that repeated calls give the same bytes: several cases
// write this file, attempt a save, and then compare the disk with a fresh call.
QByteArray goodFile()
{
    return SettingsFileText(varied(), QStringLiteral("08:00:00,  10.12.2026"),
                            QStringLiteral(u"Щит №2"));
}

// A file that cannot be opened reads as empty. The callers compare the result with goodFile(),
// which is not empty, so a lost file fails the comparison as well.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so an earlier, longer file leaves no tail behind. The file is
// closed on return, before the code under test opens the same path.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The cases share one temporary folder and use different file names in it, so that what one leaves
// there does not disturb another. Messages are caught by setting errorSink on a SharedData local
// to the case.
class TestFileFaults : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function, and before each row of a data-driven one. If
    // the folder could not be created, the check fails here and the test body is not run.
    void init() { QVERIFY(dir.isValid()); }
    void outsideFiles_data();
    void outsideFiles();
    void directoryAsFileName();
    void notAFileIsRefusedUnread_data();
    void notAFileIsRefusedUnread();
    void descriptionOutsideTheFileEncoding();
    void readOnlyTargetIsRefused();
    void saveThroughSymbolicLink();
    void fullDiskKeepsOldFile();

private:
    // Lives as long as the test object; its destructor removes the folder with the files the cases
    // left in it.
    QTemporaryDir dir;
};

void TestFileFaults::outsideFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("errors"); // empty: the file loads
    QTest::addColumn<QString>("description");
    // The number put into this message is the line at which the data ran out, so the rows also
    // check how far the reader got.
    const QString cut =
        QStringLiteral(u"Файл испорчен! Строка %1: не хватает данных, файл оборван");
    const QString notHex =
        QStringLiteral(u"Файл испорчен! Строка 1: «%1» — не шестнадцатеричное число");

    QTest::newRow("empty file") << QByteArray() << QStringList{cut.arg(1)} << QString();
    QTest::newRow("a megabyte of one line of zeros")
        << QByteArray(1 << 20, '0') << QStringList{cut.arg(2)} << QString();
    QTest::newRow("a megabyte of one line of text")
        << QByteArray(1 << 20, 'x') << QStringList{notHex.arg(u"xx")} << QString();
    // An editor that saved the file as UTF-8: the hex lines are the same, the text is UTF-8.
    QByteArray utf8 = goodFile();
    // The search starts at size - 3, before the final CR LF at size - 2, so it finds the line end
    // in front of the description, and + 2 steps over it. With "AB\r\nCD\r\n" (8 bytes) it starts
    // at 5, finds 2 and gives 4, the position of "CD".
    const qsizetype descriptionAt = utf8.lastIndexOf("\r\n", utf8.size() - 3) + 2;
    utf8 = "\xEF\xBB\xBF" + utf8.left(descriptionAt) + QStringLiteral(u"Щит №2").toUtf8() + "\r\n";
    QTest::newRow("UTF-8 with a byte-order mark")
        << utf8 << QStringList() << QStringLiteral(u"Щит №2");
    QByteArray lf = goodFile();
    lf.replace("\r\n", "\n");
    QTest::newRow("LF instead of CR LF") << lf << QStringList() << QStringLiteral(u"Щит №2");
    // The zero bytes are expected in the message as the visible text \x00\x00, since raw zeros
    // would not be readable there.
    QTest::newRow("binary zeros") << QByteArray(700, '\0') << QStringList{notHex.arg(u"\\x00\\x00")}
                                  << QString();
}

void TestFileFaults::outsideFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, errors);
    QFETCH(QString, description);
    const QString path = dir.filePath(QStringLiteral("outside.kls"));
    QVERIFY(writeAll(path, bytes));

    SharedData data;
    // Makes the image differ both from the start-up one and from the file, where byte 3 is 3 * 29
    // + 3 = 90. A refused load that resets or partly fills the image is then noticed.
    data.SettingsImage[3] = 77;
    const ImageBytes before = data.SettingsImage;
    QStringList shown;
    data.errorSink = [&shown](ErrorKind, const QString &text) { shown << text; };
    const bool loaded = LoadSettingsFile(data, path);

    if (errors.isEmpty()) {
        QVERIFY(loaded);
        QCOMPARE(shown, QStringList());
        // The comparison stops at the checksum byte, the last one varied() sets.
        for (int address = 0; address <= ChecksumAddress; ++address)
            QCOMPARE(data.SettingsImage[address], varied()[address]);
        QCOMPARE(data.provenance.description, description);
    } else {
        QVERIFY(!loaded);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().toUtf8(), errors.first().toUtf8());
        QCOMPARE(data.SettingsImage, before);
    }
}

void TestFileFaults::directoryAsFileName()
{
    const QString folder = dir.filePath(QStringLiteral("folder.kls"));
    QVERIFY(QDir().mkpath(folder));
    SharedData data;
    QStringList shown;
    data.errorSink = [&shown](ErrorKind, const QString &text) { shown << text; };

    QVERIFY(!LoadSettingsFile(data, folder));
    QCOMPARE(shown,
             QStringList{QStringLiteral(u"Не удалось открыть файл «%1»: это папка").arg(folder)});

    shown.clear();
    QVERIFY(!SaveSettingsFile(data, folder));
    QCOMPARE(shown.size(), 1);
    // Only the start of the message is compared; the reason that follows the path is left open.
    QVERIFY(
        shown.first().startsWith(QStringLiteral(u"Не удалось сохранить файл «%1»").arg(folder)));
    QVERIFY(QFileInfo(folder).isDir());
}

// Prepares paths that exist but must be turned down before their contents are read. The path and
// the reason travel together, because the message quotes both.
void TestFileFaults::notAFileIsRefusedUnread_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    const QString device = QStringLiteral(u"это не файл, а устройство или канал");
    // Reading this device gives zeros without end, so a loader that read until end of file would
    // not return.
    QTest::newRow("endless device") << QStringLiteral("/dev/zero") << device;
    const QString fifo = dir.filePath(QStringLiteral("pipe.kls"));
    // Opening a pipe for reading normally blocks until someone opens it for writing. Nobody does
    // here, so a loader that simply opened it would hang the test.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTest::newRow("pipe nobody writes to") << fifo << device;
    const QString huge = dir.filePath(QStringLiteral("huge.kls"));
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that has to be refused. Resizing sets the
    // length without writing that much data.
    QVERIFY(file.resize(MaxSettingsFileBytes + 1));
    QTest::newRow("file too large")
        << huge << QStringLiteral(u"файл слишком велик для файла настроек");
}

void TestFileFaults::notAFileIsRefusedUnread()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    SharedData data;
    const ImageBytes before = data.SettingsImage;
    QStringList shown;
    data.errorSink = [&shown](ErrorKind, const QString &text) { shown << text; };
    QVERIFY(!LoadSettingsFile(data, path));
    QCOMPARE(shown,
             QStringList{QStringLiteral(u"Не удалось открыть файл «%1»: %2").arg(path, reason)});
    QCOMPARE(data.SettingsImage, before);
}

// A description with characters windows-1251 lacks would come back with "?" in their place:
// the save is refused, naming them, and the old file stays.
void TestFileFaults::descriptionOutsideTheFileEncoding()
{
    const QString path = dir.filePath(QStringLiteral("greek.kls"));
    QVERIFY(writeAll(path, goodFile()));
    SharedData data;
    data.provenance.description = QStringLiteral(u"Щит α и β, снова α");
    QStringList shown;
    data.errorSink = [&shown](ErrorKind, const QString &text) { shown << text; };
    QVERIFY(!SaveSettingsFile(data, path));
    // The message lists α once although the description has it twice, and the characters come in
    // order of first appearance.
    QCOMPARE(shown, QStringList{QStringLiteral(u"Не удалось сохранить файл «%1»: в описании есть "
                                               u"символы, которых нет в кодировке файла: αβ")
                                    .arg(path)});
    QCOMPARE(readAll(path), goodFile());

    // The number sign, the dash and the angle quotes are outside ASCII but exist in windows-1251,
    // so this description must be saved and come back unchanged.
    data.provenance.description = QStringLiteral(u"Щит №2 — «главный»");
    shown.clear();
    QVERIFY(SaveSettingsFile(data, path));
    // A second SharedData is used so that the description compared below can come only from the
    // file.
    SharedData check;
    QVERIFY(LoadSettingsFile(check, path));
    QCOMPARE(check.provenance.description, data.provenance.description);
}

// Putting a new file in place of the old one by renaming needs write access to the folder, not to
// the file. The file's own read-only mode therefore has to be respected explicitly, and the old
// bytes must remain.
void TestFileFaults::readOnlyTargetIsRefused()
{
    const QString path = dir.filePath(QStringLiteral("locked.kls"));
    QVERIFY(writeAll(path, goodFile()));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));

    SharedData data;
    QStringList shown;
    data.errorSink = [&shown](ErrorKind, const QString &text) { shown << text; };
    QVERIFY(!SaveSettingsFile(data, path));
    QCOMPARE(
        shown,
        QStringList{
            QStringLiteral(u"Не удалось сохранить файл «%1»: файл защищён от записи").arg(path)});
    QCOMPARE(readAll(path), goodFile());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// A save that renamed a new file onto the given path would replace the link with a plain file and
// leave the target old. So the link must still be a link, the target must hold the new
// description, and the path returned is the link's, as it was given.
void TestFileFaults::saveThroughSymbolicLink()
{
    const QString target = dir.filePath(QStringLiteral("real.kls"));
    const QString link = dir.filePath(QStringLiteral("link.kls"));
    QVERIFY(writeAll(target, goodFile()));
    QVERIFY(QFile::link(target, link));

    SharedData data;
    data.provenance.description = QStringLiteral(u"через ссылку");
    QCOMPARE(SaveSettingsFile(data, link), std::optional<QString>(link));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    SharedData check;
    QVERIFY(LoadSettingsFile(check, target));
    QCOMPARE(check.provenance.description, QStringLiteral(u"через ссылку"));
}

void TestFileFaults::fullDiskKeepsOldFile()
{
    // A real full disk: a small tmpfs, where this machine allows mounting one.
    const QString mountPoint = dir.filePath(QStringLiteral("small-disk"));
    QVERIFY(QDir().mkpath(mountPoint));
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=8k"), QStringLiteral("tmpfs"), mountPoint}) != 0)
        QSKIP("cannot mount a small tmpfs here; the file size limit case in tst_settingsfile "
              "covers a short write");
    // Set up right after the mount succeeds, so a failed check, which returns early, still
    // unmounts. The filler is declared later and so is closed before this runs; an open file would
    // keep the disk busy.
    const auto unmount =
        qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mountPoint}); });

    const QString path = mountPoint + QStringLiteral("/site.kls");
    QVERIFY(writeAll(path, goodFile()));
    // Fill the rest of the disk.
    QFile filler(mountPoint + QStringLiteral("/filler"));
    // Without buffering a write reaches the disk at once, and the loop below sees a full disk as a
    // short or failed write.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    while (filler.write(QByteArray(512, 'f')) == 512) {
    }
    filler.close();

    SharedData data;
    QStringList shown;
    data.errorSink = [&shown](ErrorKind, const QString &text) { shown << text; };
    // Cyrillic letters take one byte each in windows-1251, so the description alone needs 3000
    // bytes on a disk that has just been filled.
    data.provenance.description = QString(3000, u'д');
    QVERIFY(!SaveSettingsFile(data, path));
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown.first().startsWith(QStringLiteral(u"Не удалось сохранить файл «%1»").arg(path)));
    QCOMPARE(readAll(path), goodFile());
    // Hidden files are listed too, so a temporary file left by the failed save would show up. The
    // names come sorted, which fixes the order expected here.
    QCOMPARE(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("filler"), QStringLiteral("site.kls")}));
}

QTEST_GUILESS_MAIN(TestFileFaults)
#include "tst_filefaults.moc"
