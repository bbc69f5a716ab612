// The computer as a window test makes it: the ports it lists and the help's viewer, each the
// computer's own until the test gives its own.
#pragma once

#include "systemAccess.h"

#include <QUrl>
#include <functional>
#include <optional>

namespace kliro::test {

struct TestSystem final : SystemAccess
{
    // The ports the port dialog lists; none: the computer's.
    std::optional<QList<PortEntry>> ports;
    // The viewer "Справка" opens the help in (false: the system has none); none: the computer's.
    std::function<bool(const QUrl &)> viewer;

    TestSystem() = default;
    explicit TestSystem(QList<PortEntry> listed) : ports(std::move(listed)) {}

    QList<PortEntry> serialPorts() const override
    {
        return ports ? *ports : HostSystem().serialPorts();
    }
    bool openInViewer(const QUrl &url) const override
    {
        return viewer ? viewer(url) : HostSystem().openInViewer(url);
    }
};

} // namespace kliro::test
