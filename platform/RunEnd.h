#pragma once
// How a run of an outside program ended, as the program's own facts: the
// child job reports it, and whoever shows a run words it.

namespace orv {

struct RunEnd {
    enum class Kind { NotStarted, Exited, Signaled, Stopped };
    Kind kind = Kind::NotStarted;
    int code = 0;                // exit code, signal number, or errno of a failed start
    bool commandTooLong = false; // NotStarted because the command line exceeds 999 bytes

    bool operator==(const RunEnd&) const = default;
};

} // namespace orv
