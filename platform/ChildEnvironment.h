#pragma once
// The children (the encoder, the probe, the player) get the environment the
// program was started with. The program changes a few variables for its own
// use only (the session bus's address where that bus cannot be used, the
// accessibility bus's where its service does not answer); such a change goes
// through SetForProgramOnly, and the children get the value the program
// found, or no such variable where it found none.
#include <QByteArray>
#include <QList>

namespace orv::proc {

// Sets `name` for the program alone. The children keep what it was before
// the program's first such change.
void SetForProgramOnly(const char* name, const QByteArray& value);

// Gives `name` back the value it had before SetForProgramOnly, for the
// program and its children alike.
void EndProgramOnly(const char* name);

// The environment for a child, "NAME=value" each: the program's, with the
// variables it set for itself as it found them.
QList<QByteArray> EnvironmentForChildren();

} // namespace orv::proc
