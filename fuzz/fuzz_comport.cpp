// Fuzz target: whatever a server sends back on a telnet line with the COM-port control, in
// chunks whose sizes come from the input. The control must never leave a failure once in it,
// must name every failure, must never hand on more of the panel's bytes than came, and the
// panel's bytes it takes must cross back to a server unchanged (0xFF doubled and undoubled).
#include "comPortControl.h"

#include <algorithm>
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
    // An input is: chunks, each a length byte n-1 followed by n bytes from the server.
    ComPortControl control;
    control.start();
    control.takeOutgoing();
    QByteArray panel;
    qsizetype fed = 0;
    bool failed = false;
    for (size_t at = 0; at < size;) {
        const size_t length = std::min<size_t>(size_t(bytes[at]) + 1, size - at - 1);
        ++at;
        control.receive(
            QByteArrayView(reinterpret_cast<const char *>(bytes + at), qsizetype(length)));
        at += length;
        fed += qsizetype(length);
        control.takeOutgoing();
        panel += control.takeData();
        require(panel.size() <= fed);
        if (failed)
            require(control.state() == ComPortControl::State::Failed);
        failed = control.state() == ComPortControl::State::Failed;
        require(failed == !control.failure().isEmpty());
    }

    // What the panel sent, sent on to a second control as a server would receive it back.
    ComPortControl sender;
    sender.send(panel);
    const QByteArray wire = sender.takeOutgoing();
    require(wire.size() == panel.size() + panel.count(char(0xFF)));
    ComPortControl receiver;
    receiver.receive(wire);
    require(receiver.takeData() == panel);
    return 0;
}
