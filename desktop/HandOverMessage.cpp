/*
 * Packs file paths and an optional token into one length-prefixed message, and collects such a
 * message again from the bytes as they arrive. Reader works in two stages: Wanted() first asks for
 * the rest of the header, and Feed() judges magic and length before it takes any payload. Files()
 * and Token() cut their parts out of the same buffer and give nothing until the state is Whole.
 */
#include "desktop/HandOverMessage.h"

#include <algorithm>
#include <cstring>

namespace orv::handover {

namespace {
constexpr char kMagic[4] = {'O', 'R', 'V', '1'};
constexpr char kMagicWithToken[4] = {'O', 'R', 'V', '2'};
} // namespace

std::optional<QByteArray> Encode(const QStringList& files, const QByteArray& token) {
    QByteArray payload;
    const qsizetype nul = token.indexOf('\0');
    const QByteArray ownToken = nul < 0 ? token : token.left(nul);
    if (!ownToken.isEmpty())
        payload.append(ownToken).append('\0');
    if (payload.size() > qsizetype(kMaxPayload))
        return std::nullopt;
    for (const QString& file : files) {
        payload.append(file.toUtf8()).append('\0');
        // Checked after each path, so an overlong list stops early and the size below fits 32
        // bits.
        if (payload.size() > qsizetype(kMaxPayload))
            return std::nullopt;
    }
    QByteArray message(ownToken.isEmpty() ? kMagic : kMagicWithToken, 4);
    const auto size = static_cast<quint32>(payload.size());
    // Highest byte first: a payload of 300 bytes is written as 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8)
        message.append(static_cast<char>((size >> shift) & 0xff));
    return message + payload;
}

quint32 Reader::length() const {
    quint32 size = 0;
    // Needs the full header. Without the cast to quint8, a byte from 0x80 up could be
    // sign-extended and spoil the higher bits.
    for (qsizetype i = 4; i < kHeaderBytes; ++i)
        size = (size << 8) | static_cast<quint8>(m_message[i]);
    return size;
}

qsizetype Reader::Wanted() const {
    if (m_state != State::More)
        return 0;
    if (m_message.size() < kHeaderBytes)
        return kHeaderBytes - m_message.size();
    return kHeaderBytes + qsizetype(length()) - m_message.size();
}

Reader::State Reader::Feed(QByteArrayView bytes) {
    // Given 20 bytes at the start, this takes only the 8 of the header; the caller has to feed the
    // other 12 again.
    const qsizetype taken = std::min(bytes.size(), Wanted());
    if (taken <= 0)
        return m_state;
    const bool hadHeader = m_message.size() >= kHeaderBytes;
    m_message.append(bytes.first(taken));
    if (!hadHeader && m_message.size() == kHeaderBytes) {
        const bool known = std::memcmp(m_message.constData(), kMagic, 4) == 0 ||
                           std::memcmp(m_message.constData(), kMagicWithToken, 4) == 0;
        if (!known || length() > kMaxPayload) {
            m_state = State::Bad;
            m_message.clear();
            return m_state;
        }
        m_message.reserve(kHeaderBytes + qsizetype(length()));
    }
    // A header with length 0 is whole at once.
    if (m_message.size() >= kHeaderBytes && Wanted() == 0)
        m_state = State::Whole;
    return m_state;
}

bool Reader::withToken() const {
    return std::memcmp(m_message.constData(), kMagicWithToken, 4) == 0;
}

qsizetype Reader::filesBegin() const {
    if (!withToken())
        return kHeaderBytes;
    // With no NUL after the token, all of the payload is token and the file list is empty.
    const qsizetype end = m_message.indexOf('\0', kHeaderBytes);
    return end < 0 ? m_message.size() : end + 1;
}

QByteArray Reader::Token() const {
    if (m_state != State::Whole || !withToken())
        return {};
    const QByteArray rest = m_message.sliced(kHeaderBytes);
    const qsizetype end = rest.indexOf('\0');
    return end < 0 ? rest : rest.left(end);
}

QStringList Reader::Files() const {
    QStringList files;
    if (m_state != State::Whole)
        return files;
    const QByteArrayView payload = QByteArrayView(m_message).sliced(filesBegin());
    // For "/a", NUL, "/b", NUL the slices begin at 0 and 3, and 6 ends the loop. A last path
    // without its NUL still counts.
    for (qsizetype begin = 0; begin < payload.size();) {
        qsizetype end = payload.indexOf('\0', begin);
        if (end < 0)
            end = payload.size();
        files << QString::fromUtf8(payload.sliced(begin, end - begin));
        begin = end + 1;
    }
    return files;
}

} // namespace orv::handover
