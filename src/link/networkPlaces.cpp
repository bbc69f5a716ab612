/*
 * Keeps network addresses and their TLS files in one QSettings array, an entry per address.
 * Lookups and changes both start from a fresh read of the whole array, so nothing is cached
 * between calls. Saving writes the array again from that list, so an entry the read skipped as no
 * address is not carried over.
 */
#include "networkPlaces.h"

#include "untTables.h"

#include <QSettings>

namespace kliro {

namespace {

constexpr auto PlacesKey = u"network/places";

// QSettings can be neither copied nor moved, so the object has to be built in the return statement
// itself, straight into the caller's variable.
QSettings programSettings()
{
    return QSettings(QString::fromUtf16(ProgramSettingsOrganisation),
                     QString::fromUtf16(ProgramSettingsName));
}

} // namespace

QList<NetworkPlace> RememberedNetworkPlaces()
{
    QSettings settings = programSettings();
    QList<NetworkPlace> places;
    const int count = settings.beginReadArray(QString::fromUtf16(PlacesKey));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        // A hand-edited entry that is no address is left out rather than offered.
        const auto address = ParseNetworkAddress(settings.value(u"address"_qs).toString());
        if (!address)
            continue;
        places.append(
            {*address,
             {settings.value(u"authority"_qs).toString(),
              settings.value(u"certificate"_qs).toString(), settings.value(u"key"_qs).toString()}});
    }
    settings.endArray();
    return places;
}

bool RememberNetworkPlace(const NetworkPlace &place)
{
    QList<NetworkPlace> places = RememberedNetworkPlaces();
    bool replaced = false;
    // The loop does not stop at the first match: if the settings hold one address twice, both
    // entries get the new files.
    for (NetworkPlace &known : places)
        if (known.address == place.address) {
            known = place;
            replaced = true;
        }
    if (!replaced)
        places.append(place);
    QSettings settings = programSettings();
    settings.beginWriteArray(QString::fromUtf16(PlacesKey), int(places.size()));
    for (qsizetype i = 0; i < places.size(); ++i) {
        settings.setArrayIndex(int(i));
        settings.setValue(u"address"_qs, places[i].address.text());
        settings.setValue(u"authority"_qs, places[i].tls.authority);
        settings.setValue(u"certificate"_qs, places[i].tls.certificate);
        settings.setValue(u"key"_qs, places[i].tls.key);
    }
    settings.endArray();
    // setValue may reach only memory. The sync writes it out, so the status read next covers the
    // write itself.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

TlsFiles RememberedTlsFiles(const NetworkAddress &address)
{
    for (const NetworkPlace &place : RememberedNetworkPlaces())
        if (place.address == address)
            return place.tls;
    return {};
}

} // namespace kliro
