// Fuzz target of the scanner of the encoder's output, which is whatever the
// encoder (and the files it reads) make it write. The first byte chooses the
// size of the chunks the rest is fed in. Checked on every input:
//  - the first error line, the last line and the streams whose decoder
//    reported damaged data are the same whether the output comes in one
//    piece or in chunks;
//  - each is at most EncoderMessages::kMaxLine characters and holds no line
//    end;
//  - the reason line made of them starts with "Hiba: " and is one line.
#include "conversion/RunOutcome.h"
#include "videolist/RowTexts.h"

#include <QString>
#include <cstdint>

// Last: its check() must not meet the libraries' headers.
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const qsizetype chunk = data[0] % 64 + 1;
    const QByteArrayView output(reinterpret_cast<const char*>(data) + 1,
                                static_cast<qsizetype>(size - 1));

    orv::EncoderMessages whole;
    whole.feed(output);
    whole.finish();
    orv::EncoderMessages pieces;
    for (qsizetype at = 0; at < output.size(); at += chunk)
        pieces.feed(output.sliced(at, std::min(chunk, output.size() - at)));
    pieces.finish();

    check(whole.FirstError() == pieces.FirstError());
    check(whole.LastLine() == pieces.LastLine());
    check(whole.DecodeErrorStreams() == pieces.DecodeErrorStreams());
    check(whole.DecodeErrorStreams().size() <= orv::EncoderMessages::kMaxStreams);
    for (const int stream : whole.DecodeErrorStreams())
        check(stream >= 0 && stream <= 99999);
    for (const QString& line : {whole.FirstError(), whole.LastLine()}) {
        // Each byte read gives at most one character (an invalid one U+FFFD).
        check(line.size() <= orv::EncoderMessages::kMaxLine);
        check(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
    }
    const QString reason = orv::RunEndLine(orv::EncoderFailure(1, whole));
    check(reason.startsWith(QLatin1String("Hiba: ")));
    check(!reason.contains(QLatin1Char('\n')) && !reason.contains(QLatin1Char('\r')));
    return 0;
}
