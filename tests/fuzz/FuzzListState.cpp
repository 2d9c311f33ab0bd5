// Fuzz target of the list's state file: any bytes as the file, then the same
// bytes cut into records that are written and read back.
//
// Checked on every input:
//  - a read of the file gives what reading its bytes gives, within the
//    bounds: at most the bound's number of records, each with a path that is
//    not empty and holds no NUL;
//  - a whole file stays whole read twice, and one more byte after it damages
//    it without losing a record;
//  - the records a read gives, written again, read back whole and the same;
//  - records made of the input's strings (a source, a mark, an output),
//    written, read back whole and the same (after the file name encoding's
//    own round trip), less the ones the write says it left out; an output
//    comes back only with a converted record, and only when a file can have
//    it.
#include "settings/ListState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>

// Last: its check() must not meet the libraries' headers.
#include "FuzzCheck.h"

namespace {

std::unique_ptr<QTemporaryDir> gDir;
std::unique_ptr<orv::ListState> gState;

void checkBounds(const orv::ListReading& reading) {
    check(reading.records.size() <= orv::ListState::kMaxRecords);
    for (const orv::ListRecord& r : reading.records) {
        check(!r.source.isEmpty() && !r.source.contains(QChar(0)));
        check(!r.output.contains(QChar(0)) && (r.converted || r.output.isEmpty()));
    }
    if (reading.state == orv::ListFileState::Missing)
        check(reading.records.isEmpty());
}

// What a path becomes on its way through the file: QFile's encoding and back.
QString throughFileName(const QString& path) {
    return QFile::decodeName(QFile::encodeName(path));
}

void checkWrittenComesBack(const QList<orv::ListRecord>& records) {
    const orv::ListWriting written = gState->Write(records);
    check(written.ok);
    check(written.leftOut >= 0 && written.leftOut <= records.size());
    const orv::ListReading back = gState->Read();
    if (written.leftOut == records.size()) {
        check(back.state == orv::ListFileState::Missing);
        return;
    }
    check(back.state == orv::ListFileState::Whole);
    // Left out are paths no file can have, then everything past the bounds.
    qsizetype next = 0;
    for (const orv::ListRecord& r : records) {
        const QString source = throughFileName(r.source);
        const QByteArray output = QFile::encodeName(r.output);
        const bool outputKept = r.converted && !output.isEmpty() &&
                                output.size() <= orv::ListState::kMaxPathBytes &&
                                !output.contains('\0');
        const QString expectedOutput = outputKept ? QFile::decodeName(output) : QString();
        if (next < back.records.size() && back.records[next].source == source &&
            back.records[next].converted == r.converted &&
            back.records[next].output == expectedOutput)
            ++next;
    }
    check(next == back.records.size());
    check(back.records.size() + written.leftOut == records.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A memory-backed folder when there is one: every input is a file write.
    const QString shm = QStringLiteral("/dev/shm");
    gDir = QFileInfo(shm).isWritable()
               ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/orvanto-fuzz-XXXXXX"))
               : std::make_unique<QTemporaryDir>();
    if (!gDir->isValid())
        std::abort();
    gState = std::make_unique<orv::ListState>(
        orv::ListState::AtPath(gDir->filePath(QLatin1String(orv::kListStateFileName))));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // The bytes as the file.
    const orv::ListReading parsed = orv::ListState::Parse(bytes);
    check(parsed.state != orv::ListFileState::Missing);
    checkBounds(parsed);
    {
        QFile f(gState->Path());
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(f.write(bytes) == bytes.size());
    }
    const orv::ListReading read = gState->Read();
    check(read.state == parsed.state && read.records == parsed.records);
    if (parsed.state == orv::ListFileState::Whole) {
        const orv::ListReading longer = orv::ListState::Parse(bytes + "\n");
        check(longer.state == orv::ListFileState::Damaged && longer.records == parsed.records);
    }
    checkWrittenComesBack(parsed.records);

    // The bytes as records: a mark, a path and an output each.
    FuzzedDataProvider input(data, size);
    QList<orv::ListRecord> records;
    while (input.remaining_bytes() > 0 && records.size() < 64) {
        const bool converted = input.ConsumeBool();
        const QString source = QString::fromStdString(input.ConsumeRandomLengthString(5000));
        records.append(
            {source, converted, QString::fromStdString(input.ConsumeRandomLengthString(5000))});
    }
    checkWrittenComesBack(records);
    return 0;
}
