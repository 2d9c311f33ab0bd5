// Fuzz target of the hand-over message as the running program reads it from
// a later start. The first byte chooses how the rest arrives: in pieces of
// 1 to 256 bytes, or as much as the reader asks for at once. Checked on
// every input:
//  - the reader never takes more than its message: the bytes it took are
//    the header and exactly the length the header gives;
//  - a bad message is told once its header is in, never later;
//  - the files and the token of a whole message, sent again, read back
//    the same.
#include "desktop/HandOverMessage.h"

#include <QByteArrayView>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

// Last: its check() must not meet the libraries' headers.
#include "FuzzCheck.h"

namespace {

using orv::handover::Reader;

// Feeds `bytes` to `reader` the way `mode` says; how many it took.
qsizetype feed(Reader& reader, QByteArrayView bytes, std::uint8_t mode) {
    qsizetype at = 0;
    while (at < bytes.size() && reader.Current() == Reader::State::More) {
        const qsizetype wanted = reader.Wanted();
        check(wanted > 0);
        const qsizetype piece = mode % 2 ? qsizetype(1 + (mode / 2 + at) % 256) : wanted;
        const qsizetype offered = std::min(piece, bytes.size() - at);
        const qsizetype before = at;
        reader.Feed(bytes.sliced(at, offered));
        at += std::min(offered, wanted);
        check(at > before);
    }
    return at;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t mode = data[0];
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1),
                               static_cast<qsizetype>(size - 1));
    Reader reader;
    const qsizetype taken = feed(reader, bytes, mode);
    switch (reader.Current()) {
    case Reader::State::More:
        check(taken == bytes.size());
        check(reader.Files().isEmpty());
        break;
    case Reader::State::Bad:
        check(taken == orv::handover::kHeaderBytes);
        check(reader.Wanted() == 0);
        break;
    case Reader::State::Whole: {
        check(taken >= orv::handover::kHeaderBytes);
        check(reader.Wanted() == 0);
        const QStringList files = reader.Files();
        const QByteArray token = reader.Token();
        const std::optional<QByteArray> again = orv::handover::Encode(files, token);
        check(again.has_value());
        Reader second;
        check(feed(second, *again, 0) == again->size());
        check(second.Current() == Reader::State::Whole);
        check(second.Files() == files);
        check(second.Token() == token);
        break;
    }
    }
    return 0;
}
