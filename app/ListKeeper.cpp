#include "app/ListKeeper.h"

#include "platform/Paths.h"
#include "records/RecordList.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "videolist/SizeText.h"
#include "videolist/widgets/ListImport.h"

namespace orv {

ListKeeper::ListKeeper(RecordList& records, ListImport& import, ListState file)
    : m_records(records), m_import(import), m_file(std::move(file)) {
    m_disk.setMaxThreadCount(1);
    m_writer.setSingleShot(true);
    m_writer.setInterval(kWriteDelayMs);
    connect(&m_writer, &QTimer::timeout, this, [this] { write(); });
    connect(&records, &RecordList::changed, this, [this](int, RecordChange what) {
        switch (what) {
        case RecordChange::Added:
        case RecordChange::Result:
        case RecordChange::Cleared:
        case RecordChange::Removed:
            if (!m_restoring && !m_writer.isActive())
                m_writer.start();
            break;
        default:
            break;
        }
    });
}

ListKeeper::~ListKeeper() {
    m_disk.waitForDone();
}

void ListKeeper::OfferRestore() {
    const ListReading reading = m_file.Read();
    if (reading.state == ListFileState::Missing)
        return;
    if (reading.records.isEmpty()) {
        m_file.Remove();
        return;
    }
    const bool restore =
        ui::AskYesNo(QStringLiteral(u"A program legutóbb nem a szokott módon ért véget. "
                                    u"Visszaállítsam az akkori videólistát (%1 videó)?")
                         .arg(reading.records.size()));
    // Asked to end before an answer (a signal while the question is up):
    // the file stays for the next start, as on any such leave.
    if (Application::instance().Terminated())
        return;
    if (!restore) {
        m_file.Remove();
        return;
    }
    QList<TVideoReszletek> details;
    for (const ListRecord& record : reading.records) {
        TVideoReszletek d;
        d.FileName = ExtractFileName(record.source);
        d.FullPath = record.source;
        if (const std::optional<qint64> size = RegularFileSize(record.source))
            d.SizeText = SizeText(*size);
        details << d;
    }
    m_restoring = true;
    const int first = m_import.AddAll(details);
    for (qsizetype i = 0; i < reading.records.size(); ++i)
        if (reading.records[i].converted)
            m_records.MarkConverted(first + static_cast<int>(i));
    m_restoring = false;
    write();
}

void ListKeeper::Forget() {
    m_writer.stop();
    m_disk.waitForDone();
    m_file.Remove();
}

void ListKeeper::Flush() {
    if (m_writer.isActive())
        writeNow();
}

QList<ListRecord> ListKeeper::kept() const {
    QList<ListRecord> records;
    records.reserve(m_records.Count());
    for (int i = 0; i < m_records.Count(); ++i) {
        const VideoRecord& record = m_records.At(i);
        if (!record.Removed)
            records << ListRecord{record.SourcePath, record.Converted};
    }
    return records;
}

// A write that fails leaves the older list; the next change tries again.
void ListKeeper::write() {
    m_writer.stop();
    m_disk.start([file = m_file, records = kept()] { file.Write(records); });
}

void ListKeeper::writeNow() {
    m_writer.stop();
    m_disk.waitForDone();
    m_file.Write(kept());
}

} // namespace orv
