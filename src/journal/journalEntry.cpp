/*
 * Turns operations, results and entries of the journal into the words a technician reads and the
 * codes the journal stores, and makes the copy of an entry whose password bytes are zeroed. Two
 * constant tables pair each enum value with its code and text; nameOf() searches them by value,
 * the FromCode functions by code. ResultWithMessage() builds on ResultText(entry), which builds on
 * the table's text and the block counts. BlankedForSharing() sends each image through
 * WithPasswordsOf(). Nothing is kept between calls, and the entries passed in stay as they were.
 */
#include "journalEntry.h"

#include "panelBackup.h"
#include "transferText.h"
#include "users.h"

#include <algorithm>
#include <array>

namespace kliro {

namespace {

// Each operation and each end once: its code in the journal and its words for the technician.
struct OperationName
{
    TransferOperation operation;
    const char16_t *code;
    const char16_t *text;
};

// The order matters twice: TransferOperations() returns it as it stands, and the first row is what
// nameOf() falls back to.
constexpr std::array operationNames = {
    OperationName{TransferOperation::Read, u"read", u"Считывание"},
    OperationName{TransferOperation::ReadToCompare, u"read-to-compare",
                  u"Считывание для сравнения"},
    OperationName{TransferOperation::WritePage, u"write-page", u"Запись страницы"},
    OperationName{TransferOperation::WriteAll, u"write-all", u"Запись всех настроек"},
    OperationName{TransferOperation::RestoreBackup, u"restore-backup", u"Восстановление копии"},
};

struct ResultName
{
    TransferResult result;
    const char16_t *code;
    const char16_t *text; // %1 and %2: the block it stopped at and the blocks planned
};

// The first row must stay Unfinished, the fallback of nameOf(). Its null code has to be tested for
// before use, as ResultCode() and ResultFromCode() do.
constexpr std::array resultNames = {
    ResultName{TransferResult::Unfinished, nullptr, u"Не завершено"},
    ResultName{TransferResult::Done, u"done", u"Считано"},
    ResultName{TransferResult::Verified, u"verified", u"Записано и проверено"},
    ResultName{TransferResult::VerifyFailed, u"verify-failed", u"Проверка не пройдена"},
    ResultName{TransferResult::Interrupted, u"interrupted", u"Прервано"},
    ResultName{TransferResult::Cancelled, u"cancelled", u"Отменено"},
    ResultName{TransferResult::PortLost, u"port-lost", u"Связь потеряна"},
    ResultName{TransferResult::Failed, u"failed", u"Не выполнено"},
};

const OperationName &nameOf(TransferOperation operation)
{
    for (const OperationName &name : operationNames)
        if (name.operation == operation)
            return name;
    // A value without a row gets the words and code of Read, so a new operation needs its row
    // here.
    return operationNames.front();
}

const ResultName &nameOf(TransferResult result)
{
    for (const ResultName &name : resultNames)
        if (name.result == result)
            return name;
    return resultNames.front();
}

} // namespace

QString OperationText(TransferOperation operation)
{
    return QString::fromUtf16(nameOf(operation).text);
}

QList<TransferOperation> TransferOperations()
{
    QList<TransferOperation> operations;
    for (const OperationName &name : operationNames)
        operations << name.operation;
    return operations;
}

namespace {

// Failed and VerifyFailed are not among these, so their texts carry no block counts.
bool stopsAWrite(TransferResult result)
{
    return result == TransferResult::Interrupted || result == TransferResult::PortLost ||
           result == TransferResult::Cancelled;
}

// "записано 10 из 29 блоков", as the box after the write said it.
QString blocksFacts(int blocksWritten, int blocksPlanned)
{
    QString text = WrittenBlocksText(blocksWritten, blocksPlanned);
    // Lowered because the phrase follows a colon in ResultText(). The text must not be empty, as
    // its first character is changed in place.
    text[0] = text[0].toLower();
    return text;
}

QString firstWord(const QString &text)
{
    // The colon goes too, so "Прервано: записано 10 из 29 блоков" gives "прервано" and compares
    // equal to a message that starts with the bare word.
    return text.section(u' ', 0, 0).remove(u':').toLower();
}

} // namespace

QString ResultText(TransferResult result, int blocksWritten, int blocksPlanned)
{
    const QString text = QString::fromUtf16(nameOf(result).text);
    if (!stopsAWrite(result) || blocksPlanned <= 0)
        return text;
    return text + QStringLiteral(": ") + blocksFacts(blocksWritten, blocksPlanned);
}

QString ResultText(const JournalEntry &entry)
{
    // A read that brought the whole panel, whose own sum did not hold: not a plain "Считано".
    if (entry.result == TransferResult::Done && entry.resultText == ChecksumMismatchText())
        return ReadWithWrongSumText();
    return ResultText(entry.result, entry.blocksWritten, entry.blocksPlanned);
}

QString ReadWithWrongSumText()
{
    return QStringLiteral(u"Считано, контрольная сумма неверна");
}

QString ResultWithMessage(const JournalEntry &entry)
{
    const QString result = ResultText(entry);
    const QString &message = entry.resultText;
    // After a success the message is dropped; the one that tells of a wrong sum has already chosen
    // the wording in ResultText(entry).
    if (message.isEmpty() || entry.result == TransferResult::Verified ||
        entry.result == TransferResult::Done)
        return result;
    // A message that names the end itself ("Связь с прибором потеряна…" after "Связь
    // потеряна") stands for it; the block counts follow it.
    if (firstWord(message) != firstWord(result))
        return result + QStringLiteral(". ") + message;
    if (!stopsAWrite(entry.result) || entry.blocksPlanned <= 0)
        return message;
    // Here the counts start a sentence of their own, so they keep their capital letter and get a
    // full stop.
    return message + u' ' + WrittenBlocksText(entry.blocksWritten, entry.blocksPlanned) + u'.';
}

bool IsCutWrite(const JournalEntry &entry)
{
    // Writes are told by excluding the two reads, so a restored backup counts as one. With no
    // blocks planned there is nothing to have been cut.
    return entry.operation != TransferOperation::Read &&
           entry.operation != TransferOperation::ReadToCompare && stopsAWrite(entry.result) &&
           entry.blocksPlanned > 0;
}

QString JobOf(const JournalEntry &entry)
{
    return entry.jobId.isEmpty() ? entry.id : entry.jobId;
}

std::optional<ImageBytes> JobBefore(const JournalEntry &entry)
{
    // The first try of a job has no jobBefore, so its own before stands in; the result is still
    // none when neither was recorded.
    return entry.jobBefore ? entry.jobBefore : entry.before;
}

QString OperationCode(TransferOperation operation)
{
    return QString::fromUtf16(nameOf(operation).code);
}

std::optional<TransferOperation> OperationFromCode(const QString &code)
{
    for (const OperationName &name : operationNames)
        if (code == QStringView(name.code))
            return name.operation;
    // An unknown code gives none rather than a fallback row, so the caller can tell it from a real
    // Read. The match is exact, case included.
    return std::nullopt;
}

QString ResultCode(TransferResult result)
{
    const char16_t *code = nameOf(result).code;
    return code ? QString::fromUtf16(code) : QString();
}

std::optional<TransferResult> ResultFromCode(const QString &code)
{
    // Without the test for a null code, an empty string would equal the empty view made from it
    // and come back as Unfinished.
    for (const ResultName &name : resultNames)
        if (name.code && code == QStringView(name.code))
            return name.result;
    return std::nullopt;
}

bool PasswordsIncluded(const JournalEntry &entry)
{
    return !entry.passwordsBlanked;
}

QString PasswordChangedText()
{
    return QStringLiteral(u"пароль изменён");
}

ImageBytes WithPasswordsOf(ImageBytes image, const ImageBytes &passwords)
{
    const int end = PasswordsAddress + UserCount * PasswordSize;
    for (int address = PasswordsAddress; address < end; ++address) {
        // The checksum must move before the byte is overwritten, since the old value is needed. It
        // wraps modulo 256: with a checksum of 10, replacing a byte of 50 by 0 gives 10 + 0 - 50 =
        // -40, stored as 216.
        image[ChecksumAddress] =
            quint8(image[ChecksumAddress] + passwords[address] - image[address]);
        image[address] = passwords[address];
    }
    return image;
}

namespace {

void blankPasswords(std::optional<ImageBytes> &image)
{
    // An absent image stays absent. Blanking one already blanked changes nothing, as every
    // difference is then zero.
    if (image)
        image = WithPasswordsOf(*image, ImageBytes{});
}

} // namespace

QString TechnicianText(const JournalEntry &entry)
{
    // Both names go into one arg() call, so a "%2" inside the technician's name is not taken for a
    // placeholder.
    return entry.login.isEmpty() ? entry.technician
                                 : QStringLiteral("%1 (%2)").arg(entry.technician, entry.login);
}

// All four images are treated, the job's first state and the intended one included, because each
// holds the password bytes.
JournalEntry BlankedForSharing(const JournalEntry &entry)
{
    JournalEntry shared = entry;
    shared.passwordsBlanked = true;
    blankPasswords(shared.before);
    blankPasswords(shared.after);
    blankPasswords(shared.jobBefore);
    blankPasswords(shared.written);
    const QString users = UsersTabCaption();
    // The password is taken to be the second column of the users' tab; moving that column means
    // changing this index.
    const QString password = UsersColumnCaptions().value(1);
    // A difference holds only texts, so password rows are found by their captions. They stay in
    // the list, and a reader still sees whose password changed, but neither value.
    for (JournalDifference &difference : shared.differences)
        if (difference.page == users && difference.caption == password) {
            difference.before.clear();
            difference.after = PasswordChangedText();
        }
    return shared;
}

QString JournalDescriptionPrefix()
{
    return QStringLiteral(u"Из журнала передач:");
}

QString SiteOfDescription(const QString &description)
{
    // The descriptions the program gives itself (settings read from the panel, a backup, from
    // the journal) name no site.
    const QString first = description.section(u'\n', 0, 0).trimmed();
    // The read description must match whole, while the other two are prefixes with varying text
    // after them. A description such as "Школа 5" followed by a second line gives "Школа 5"; an
    // empty one gives an empty site.
    if (first == ReadDescription() || first.startsWith(BackupDescriptionPrefix()) ||
        first.startsWith(JournalDescriptionPrefix()))
        return {};
    return first;
}

} // namespace kliro
