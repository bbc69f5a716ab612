// What the window tests of the register share: the question after a read the register does not
// know, the status line's words, the register of the window's journal, settings changed at the
// panel's keypad, a journal with an empty register for each case.
#pragma once

#include "journalSession.h"
#include "journalSettings.h"
#include "panelRecognition.h"
#include "siteFixtures.h"
#include "windowTest.h"

#include <QFile>
#include <QLabel>

namespace kliro::test {

inline QString today()
{
    return QDate::currentDate().toString(u"dd.MM.yyyy"_s);
}

// The question after a read the register does not know by its settings.
inline bool isRecognitionQuestion(const Choice &choice)
{
    return choice.answers.size() >= 2 &&
           choice.answers.mid(choice.answers.size() - 2) == UnrecognisedAnswers();
}

// The status line says `line`: whole in its description (with the time after it), and as much of
// it as the row has room for.
inline bool statusSays(const WindowTest &t, const QString &line)
{
    const QLabel *status = t.frmMain.findChild<QLabel *>(u"lblStatus"_s);
    const QString shown = status->text();
    const QString whole = status->accessibleDescription();
    if (!whole.startsWith(line + u" в "_s) && !whole.startsWith(line + u". "_s))
        return false;
    // Whole, or shortened to the room there is (at its end, or the panel's names before the
    // verdict): what is shown of it stands in it in order, with "…" for what gave way.
    if (shown == line)
        return true;
    qsizetype from = 0;
    const QStringList pieces = shown.split(u'…');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const qsizetype at = line.indexOf(pieces[i], from);
        if (at < 0 || (i == 0 && at != 0) || pieces.size() == 1)
            return false;
        from = at + pieces[i].size();
    }
    return pieces.size() > 1;
}

inline QString statusOf(const WindowTest &t)
{
    return t.frmMain.findChild<QLabel *>(u"lblStatus"_s)->accessibleDescription();
}

// The register of the window's own journal.
inline SiteRegister registerOf(WindowTest &t)
{
    return SiteRegister(t.frmMain.journal->journal(), TechnicianSetting());
}

// `image` with the first `loops` loops set to another mode, its checksum true.
inline ImageBytes withLoopsChanged(const ImageBytes &image, int loops)
{
    const std::unique_ptr<SharedData> data = DecodedSettings(image);
    for (int loop = 0; loop < loops; ++loop)
        data->copies.loops.chooseMode(loop, data->copies.loops.loops[loop].mode == 2 ? 1 : 2);
    EncodeAll(*data);
    ImageBytes changed = data->SettingsImage;
    changed[ChecksumAddress] = ImageChecksum(changed, 0, LastSettingsAddress);
    return changed;
}

// Each case starts from a journal with an empty register.
inline void removeJournal()
{
    // Only ever the journal of a test's own home (tests/freshHome.sh, as CTest runs every test):
    // run by hand elsewhere, the program's journal would be the technician's own.
    if (!DefaultJournalPath().contains(QLatin1String("/test-home/")))
        qFatal("refused to remove %s: run this test through CTest, in a home of its own",
               qPrintable(DefaultJournalPath()));
    for (const char *end : {"", "-wal", "-shm", "-journal"})
        QFile::remove(DefaultJournalPath() + QLatin1String(end));
}

// "Считать" of a panel the register does not know, and Ctrl+Shift+N: added to it as `site`,
// `panel`.
inline void readAsNewPanel(WindowTest &t, const QString &site, const QString &panel)
{
    t.frmMain.recognition->askNewPanel = [site, panel](const QStringList &) {
        return std::optional<NamedPanel>({site, panel});
    };
    t.readShown();
    QTRY_VERIFY(
        statusSays(t, u"Считано; прибора нет в реестре объектов: Ctrl+Shift+N — внести его"_s) ||
        t.frmMain.recognition->panel());
    if (!t.frmMain.recognition->panel())
        t.press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(t.frmMain.recognition->panel().has_value());
}

} // namespace kliro::test
