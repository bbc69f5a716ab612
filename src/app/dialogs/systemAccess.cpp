/*
 * Forwards the port list and the viewer to the system's own, through one shared object that is
 * made on the first call and kept until exit.
 */
#include "systemAccess.h"

#include "untConnect.h"
#include "untHelp.h"

#include <QDesktopServices>
#include <QUrl>

namespace kliro {

namespace {

class Host final : public SystemAccess
{
public:
    QList<PortEntry> serialPorts() const override { return SystemPortList(); }
    bool openInViewer(const QUrl &url) const override
    {
        return SystemHasHtmlViewer() && QDesktopServices::openUrl(url);
    }
};

} // namespace

const SystemAccess &HostSystem()
{
    static const Host host;
    return host;
}

} // namespace kliro
