#pragma once
// What a child writes for a terminal, made fit for a text box: the player
// draws its status line with terminal control sequences (ESC [ J clears to
// the end of the screen), which a text box would show as boxes and a screen
// reader would read aloud. One object follows one run's output, so that a
// sequence cut between two chunks, or a character cut between two reads, is
// still taken whole.
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <optional>

namespace orv {

class TerminalText {
public:
    // The chunk without escape sequences (ESC and what belongs to it: CSI
    // "ESC [ ... final", OSC "ESC ] ... BEL or ESC \", and the others: ESC,
    // intermediates, a final character) and without other control
    // characters than tab, line feed and carriage return.
    QString Clean(QStringView chunk);

    // One chunk of the child's bytes as a row shows it: decoded as UTF-8
    // (the first bytes of a character cut by the end of a read are held
    // back until the rest arrives with the next chunk), cut at its first
    // zero byte, then cleaned as above. Nothing when the chunk held only
    // what is taken out, so the text shown stays as it was; an empty text
    // when the chunk's text was empty to begin with.
    std::optional<QString> Read(QByteArrayView chunk);

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
    enum class State { Text, Escape, EscapeIntermediate, Csi, Osc, OscEscape };
    State m_state = State::Text;
};

} // namespace orv
