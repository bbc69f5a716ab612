/*
 * Hashes the image bytes a write-all covers and cuts the digest to a short code; settings being
 * edited are first encoded into an image, so both entry points share one hash.
 */
#include "fingerprint.h"

#include "pageCatalog.h"

#include <QCryptographicHash>
#include <algorithm>

namespace kliro {

QString ImageFingerprint(const ImageBytes &image)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const AddressRange &range : WriteAllRanges()) {
        // The range is cut at LastSettingsAddress; one starting beyond it ends up with last below
        // first and adds nothing.
        const int last = std::min(range.last, LastSettingsAddress);
        if (last >= range.first)
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.data()) + range.first,
                                        last - range.first + 1));
    }
    const QByteArray digits = hash.result().left(4).toHex().toUpper();
    return QString::fromLatin1(digits.left(4) + '-' + digits.mid(4));
}

QString SettingsFingerprint(const SharedData &settings)
{
    return ImageFingerprint(EncodedImage(settings));
}

} // namespace kliro
