#pragma once
// The session bus is looked at before anything of the program uses it. The
// toolkit's accessibility bridge connects to it while the window is being
// built and waits without a limit for the bus to answer; a bus that accepts
// and never answers (a stopped bus daemon, a stale address) would keep the
// window from ever appearing. And with no bus named at all, the bus library
// would start a bus daemon of its own that outlives the program. The same
// bridge then reads the accessibility service's state (org.a11y.Bus) on the
// bus, each read waiting up to 25 s: a service that never answers is looked
// at here too, and the bridge is kept off that service when it is silent.
// What is set here is the program's own: the children get the environment
// the program was started with.
#include "platform/ForkedTask.h"

namespace orv {

class SessionBusCheck {
public:
    // The address the program uses when there is no bus to use: it refuses
    // at once, so every use of the bus fails at once.
    static constexpr const char* kNoBus = "unix:path=/dev/null";

    // At the very start of main, while the program has a single thread: with
    // no bus named, names the user's bus in the runtime folder if there is
    // one, otherwise none; then asks the named bus for an answer in a copy
    // of the program.
    static SessionBusCheck Start();

    // Before the program or the toolkit first uses the bus: waits at most
    // `waitMs` for the answers; a bus that has not answered by then is not
    // used (kNoBus takes its place), and an accessibility service on it
    // that has not answered is not asked by the toolkit (its bridge starts
    // as without a service: AT_SPI_BUS_ADDRESS names kNoBus). True when the
    // bus answered.
    bool Settle(int waitMs);

private:
    ForkedTask m_probe;
    ForkedTask m_accessibility;
};

} // namespace orv
