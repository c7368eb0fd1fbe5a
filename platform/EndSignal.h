// The requests to end the program that arrive as signals (SIGTERM from a service manager or
// `kill`, SIGHUP when the terminal or the session goes, SIGINT from the terminal): the handler
// only writes one byte to a pipe, so the program sees the request on its own event loop and ends
// as a close does. The caller watches the descriptor and calls Drain when it is readable.
#pragma once

namespace hvk::platform {

class EndSignal {
public:
    // Installs the handlers (once per process); false when the pipe cannot be made.
    static bool Install();
    // The descriptor to watch for reading; -1 before Install.
    static int Fd();
    // Reads the pending requests; the last signal number, 0 when none was pending.
    static int Drain();
};

} // namespace hvk::platform
