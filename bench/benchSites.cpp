// The register of sites at a service company's scale, on the laptop's SQLite journal: SITES
// sites (5,000 unless given) of one panel each, each visited once by a read that left settings
// of its own (its own phone number, its loops' modes from its number). Reports how long the
// register takes to list, one site's panels and last visit, a fleet search by phone number and
// by an item's value, and a read's recognition (found by fingerprint, and a panel changed so
// that only the closest can be offered). Figures to read, not a test.
#include "communicator.h"
#include "fingerprint.h"
#include "journal.h"
#include "loops.h"
#include "shownChanges.h"
#include "siteRegister.h"
#include "untFunc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>

using namespace kliro;

namespace {

ImageBytes siteImage(int site)
{
    const std::unique_ptr<SharedData> data = DecodedSettings(ImageBytes{});
    CommunicatorWorkingCopy &page = data->copies.communicator;
    page.choose(CommunicatorRow::Modem, ModemConnected);
    page.choosePhoneField(0, 1, QString());
    page.choosePhoneField(0, 2, QString());
    page.choosePhoneField(0, 0, QStringLiteral("8495%1").arg(site, 7, 10, QLatin1Char('0')));
    for (int loop = 0; loop < LoopCount; ++loop)
        data->copies.loops.chooseMode(loop, (site >> (loop % 12)) % 4);
    EncodeAll(*data);
    ImageBytes image = data->SettingsImage;
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

template <typename F> double millis(F &&work, int times = 5)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < times; ++i)
        work();
    return double(timer.nsecsElapsed()) / 1e6 / times;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    QTemporaryDir dir;
    Journal journal;
    QString error;
    if (!journal.open(dir.filePath(QStringLiteral("journal.sqlite")), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    SiteRegister sites(journal, QStringLiteral(u"Иванов И. И."));
    QElapsedTimer filling;
    filling.start();
    QString lastPanel;
    for (int site = 0; site < count; ++site) {
        JournalEntry entry;
        entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry.startedUtc = entry.startedLocal = QDateTime::currentDateTimeUtc().addDays(-site);
        entry.technician = QStringLiteral(u"Иванов И. И.");
        entry.site = QStringLiteral(u"Объект %1").arg(site);
        entry.operation = TransferOperation::Read;
        entry.result = TransferResult::Done;
        entry.endedUtc = entry.endedLocal = entry.startedUtc.addSecs(20);
        entry.after = siteImage(site);
        entry.afterFingerprint = entry.beforeFingerprint = ImageFingerprint(*entry.after);
        const auto siteId = sites.addSite({{}, entry.site, {}, {}, {}}, &error);
        const auto panel =
            siteId ? sites.addPanel(*siteId, QStringLiteral(u"прибор 1"), &error) : std::nullopt;
        if (!panel || !journal.recordWhole(entry, &error) ||
            !sites.attachTransfer(entry.id, *panel, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        lastPanel = *panel;
    }
    std::printf("register of %d sites made in %.1f s\n", count, filling.elapsed() / 1000.0);

    const auto row = [](const char *what, double ms) { std::printf("%-48s %8.1f ms\n", what, ms); };
    row("the register listed (every panel, last visit)",
        millis([&] { (void)sites.visits(&error); }));
    row("one site's panels and last visit", millis([&] {
            const auto site = sites.siteByName(QStringLiteral(u"Объект %1").arg(count / 2), &error);
            for (const RegisterPanel &panel :
                 sites.panels(site->id, &error).value_or(QList<RegisterPanel>()))
                (void)sites.lastVisit(panel.id, &error);
        }));
    row("fleet search by phone number (10 digits)",
        millis([&] { (void)sites.findPhone(QStringLiteral("+7 495 000-12-34"), &error); }));
    row("fleet search by phone number (end only)",
        millis([&] { (void)sites.findPhone(QStringLiteral("12-34"), &error); }));
    row("fleet search by an item's value", millis([&] {
            (void)sites.findItem(QStringLiteral(u"Шлейфы/ШС03/Режим работы"),
                                 QStringLiteral(u"Пожарный 2"), &error);
        }));
    const ImageBytes known = siteImage(count - 1);
    row("recognition of a read (fingerprint found)",
        millis([&] { (void)sites.recognise(known, &error); }));
    ImageBytes changed = known;
    changed[LoopModesAddress] ^= 0x01;
    changed[ChecksumAddress] = ImageChecksum(changed, 0, LastSettingsAddress);
    row("recognition of a changed panel (closest offered)",
        millis([&] { (void)sites.recognise(changed, &error); }));
    return 0;
}
