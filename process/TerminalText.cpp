#include "process/TerminalText.h"

namespace orv {

namespace {

// Printable text, tab, line feed and carriage return; not the other C0 and
// C1 controls, nor DEL.
bool keep(char16_t u) {
    if (u == u'\t' || u == u'\n' || u == u'\r')
        return true;
    return u >= 0x20 && u != 0x7f && !(u >= 0x80 && u < 0xa0);
}

} // namespace

std::optional<QString> TerminalText::Read(QByteArrayView chunk) {
    QString raw = m_decoder(chunk);
    const qsizetype zero = raw.indexOf(QChar(u'\0'));
    if (zero >= 0)
        raw.truncate(zero);
    QString text = Clean(raw);
    if (text.isEmpty() && !raw.isEmpty())
        return std::nullopt;
    return text;
}

QString TerminalText::Clean(QStringView chunk) {
    QString text;
    text.reserve(chunk.size());
    for (const QChar c : chunk) {
        const char16_t u = c.unicode();
        switch (m_state) {
        case State::Text:
            if (u == 0x1b)
                m_state = State::Escape;
            else if (keep(u))
                text += c;
            break;
        case State::Escape:
            if (u == u'[')
                m_state = State::Csi;
            else if (u == u']')
                m_state = State::Osc;
            else if (u >= 0x20 && u <= 0x2f)
                m_state = State::EscapeIntermediate; // e.g. ESC ( B
            else
                m_state = State::Text;
            break;
        case State::EscapeIntermediate:
            if (u < 0x20 || u > 0x2f)
                m_state = State::Text;
            break;
        case State::Csi:
            // Parameters and intermediates run from 0x20 to 0x3f; a final
            // character ends the sequence.
            if (u >= 0x40 && u <= 0x7e)
                m_state = State::Text;
            else if (u < 0x20 || u > 0x7e)
                m_state = State::Text; // not a sequence after all
            break;
        case State::Osc:
            if (u == 0x07)
                m_state = State::Text;
            else if (u == 0x1b)
                m_state = State::OscEscape;
            break;
        case State::OscEscape:
            m_state = u == u'\\' ? State::Text : State::Osc;
            break;
        }
    }
    return text;
}

} // namespace orv
