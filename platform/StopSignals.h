#pragma once
// The signals that ask the program to end (SIGTERM and SIGHUP: a logout, a
// shutdown, a closed terminal; SIGINT: Ctrl+C in a terminal) become bytes on
// a pipe that the event loop watches, so that ending on one of them is an
// ordinary leave: children stopped, their outputs dealt with, files removed.
namespace orv {

// Installs the handlers once (later calls return the same descriptor). The
// read end of the pipe, readable once such a signal has arrived; -1 when no
// pipe could be made, and then the signals keep their default action.
int StopSignalsFd();

// Takes what waits on the pipe. True when a signal had arrived.
bool TakeStopSignals();

// The read end of the pipe when the handlers are installed, else -1; for a
// wait that must end on such a signal. Takes nothing.
int InstalledStopSignalsFd();

// A signal to end has arrived and waits on the pipe. Takes nothing.
bool StopSignalWaiting();

} // namespace orv
