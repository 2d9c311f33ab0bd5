#pragma once
// What a child writes for a terminal, made fit for a text box: the player
// draws its status line with terminal control sequences (ESC [ J clears to
// the end of the screen), which a text box would show as boxes and a screen
// reader would read aloud. One object follows one run's output, so that a
// sequence cut between two chunks is still taken out whole.
#include <QString>
#include <QStringView>

namespace orv {

class TerminalText {
public:
    // The chunk without escape sequences (ESC and what belongs to it: CSI
    // "ESC [ ... final", OSC "ESC ] ... BEL or ESC \", and the others: ESC,
    // intermediates, a final character) and without other control
    // characters than tab, line feed and carriage return.
    QString Clean(QStringView chunk);

private:
    enum class State { Text, Escape, EscapeIntermediate, Csi, Osc, OscEscape };
    State m_state = State::Text;
};

} // namespace orv
