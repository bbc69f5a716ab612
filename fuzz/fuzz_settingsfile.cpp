// Fuzz target: any bytes as a settings file, through the same load as "Загрузить".
// Invariants: a rejected file says why and leaves every setting as it was; an accepted file
// is consistent with its own sums and survives a save and a reload unchanged.
#include "untFunc.h"
#include "untSettingsFile.h"

#include <QStringList>
#include <cstdint>
#include <cstdlib>

using namespace kliro;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    SharedData data;
    for (int address = 0; address < ImageSize; ++address)
        data.SettingsImage[address] = quint8(address ^ 0xA5);
    data.provenance.description = QStringLiteral(u"до загрузки");
    const SharedData before = data;

    QStringList errors;
    data.errorSink = [&errors](ErrorKind, const QString &text) { errors << text; };
    const QByteArray file(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const bool accepted = LoadSettingsBytes(data, file, QStringLiteral("/fuzz/input.kls"));

    if (!accepted) {
        require(!errors.isEmpty());
        require(data.SettingsImage == before.SettingsImage);
        require(data.provenance.fileName == before.provenance.fileName);
        require(data.provenance.changed == before.provenance.changed);
        require(data.provenance.description == before.provenance.description);
        require(!data.dataPresent);
        return 0;
    }

    require(errors.isEmpty());
    require(data.dataPresent);
    require(ImageChecksum(data.SettingsImage, 0, LastSettingsAddress) ==
            data.SettingsImage[ChecksumAddress]);
    require(data.SettingsImage[335] == before.SettingsImage[335]);
    require(data.SettingsImage[336] == before.SettingsImage[336]);

    // Saved again, the settings read back byte for byte.
    const QByteArray again =
        SettingsFileText(data.SettingsImage, data.provenance.changed, data.provenance.description);
    QStringList againErrors;
    const auto reread = ParseSettingsFile(
        again, [&againErrors](ErrorKind, const QString &text) { againErrors << text; });
    require(reread.has_value() && againErrors.isEmpty());
    for (int address = 0; address <= ChecksumAddress; ++address)
        require(reread->image[address] == data.SettingsImage[address]);
    return 0;
}
