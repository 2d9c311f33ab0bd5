#include "app/ListKeeper.h"

#include "platform/ErrorText.h"
#include "platform/Paths.h"
#include "platform/WorkFile.h"
#include "records/RecordList.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "videolist/widgets/ListImport.h"

#include <QDir>

#include <cerrno>

namespace orv {

namespace {

// Errors that say the folder does not let the file be written or removed.
bool folderRefuses(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

} // namespace

ListKeeper::ListKeeper(RecordList& records, ListImport& import, ListState file,
                       const Application& application, const ui::DialogService& dialogs)
    : m_records(records), m_import(import), m_file(std::move(file)), m_lock(m_file.Lock()),
      m_application(application), m_dialogs(dialogs) {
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

bool ListKeeper::owned() {
    if (m_lock.state() == ListFileLock::State::NoFolder)
        m_lock = m_file.Lock(true);
    // A folder that cannot be locked here (a file system without locks) is
    // still written.
    return m_lock.state() == ListFileLock::State::Held ||
           m_lock.state() == ListFileLock::State::Failed;
}

void ListKeeper::OfferRestore() {
    if (!m_keeping || m_lock.state() == ListFileLock::State::Taken)
        return;
    const ListReading reading = m_file.Read();
    if (reading.state == ListFileState::Missing)
        return;
    removeLeftovers(reading.records);
    // Asked at every start and never removed: say why once, and ask nothing.
    if (const int refusal = m_file.FolderRefusal()) {
        cannotKeep(refusal);
        return;
    }
    bool restore = false;
    // Files not taken meanwhile (those named on the command line) are named
    // once the question is answered, never in a box over it.
    m_import.HoldRefusals(true);
    struct Release {
        ListImport& import;
        ~Release() { import.HoldRefusals(false); }
    } release{m_import};
    if (!reading.records.isEmpty()) {
        m_asking = true;
        // What happened and the question, each a paragraph of its own.
        restore = m_dialogs.AskYesNo(
            QStringLiteral(u"A program legutóbb nem a szokott módon ért véget.\n\n"
                           u"Visszaállítsam az akkori videólistát (%1 videó)?")
                .arg(reading.records.size()));
        m_asking = false;
        // A leave asked for meanwhile (a signal, the session's end): the
        // question was not answered, and the file stays for the next start.
        if (m_application.Terminated())
            return;
    }
    if (restore) {
        QStringList sources;
        sources.reserve(reading.records.size());
        for (const ListRecord& record : reading.records)
            sources << record.source;
        m_restoring = true;
        const QList<int> indexes = m_import.Restore(sources);
        for (qsizetype i = 0; i < indexes.size(); ++i)
            if (indexes[i] >= 0 && reading.records[i].converted)
                m_records.RestoreConverted(indexes[i], reading.records[i].output);
        m_restoring = false;
    }
    // The file now keeps this run's list: the records restored and any
    // imported meanwhile (from the command line), or none.
    if (kept().isEmpty()) {
        m_writer.stop();
        m_disk.waitForDone();
        if (!m_file.Remove())
            writeFailed(errno);
        return;
    }
    write();
}

void ListKeeper::Forget() {
    m_writer.stop();
    m_disk.waitForDone();
    // Without the folder's lock this program never wrote the file.
    if (m_keeping && (m_lock.state() == ListFileLock::State::Held ||
                      m_lock.state() == ListFileLock::State::Failed))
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
        if (record.Removed)
            continue;
        // Within a run a record that failed or was stopped counts as
        // converted (the batch goes on without it); the file keeps it
        // waiting.
        const bool converted = record.Converted && !record.busy && record.ShowsSuccess();
        records << ListRecord{record.SourcePath, converted,
                              converted ? record.outputPath : QString()};
    }
    return records;
}

// A write that fails leaves the older list; the next change tries again,
// unless the folder refuses it.
void ListKeeper::write() {
    m_writer.stop();
    if (!m_keeping || m_asking || !owned())
        return;
    ++m_writesUnderWay;
    m_disk.start([this, file = m_file, records = kept()] {
        const ListWriting written = file.Write(records);
        --m_writesUnderWay;
        if (!written.ok && folderRefuses(written.error))
            QMetaObject::invokeMethod(
                this, [this, error = written.error] { writeFailed(error); }, Qt::QueuedConnection);
    });
}

void ListKeeper::writeNow() {
    m_writer.stop();
    m_disk.waitForDone();
    if (!m_keeping || m_asking || !owned())
        return;
    const ListWriting written = m_file.Write(kept());
    if (!written.ok)
        writeFailed(written.error);
}

void ListKeeper::writeFailed(int error) {
    if (folderRefuses(error) && !m_application.Terminated())
        cannotKeep(error);
}

void ListKeeper::cannotKeep(int error) {
    if (!m_keeping)
        return;
    m_keeping = false;
    m_writer.stop();
    m_dialogs.ShowMessage(QStringLiteral(u"A videólista nem menthető: ") + SystemErrorText(error));
}

void ListKeeper::removeLeftovers(const QList<ListRecord>& records) const {
    QStringList folders;
    for (const ListRecord& record : records) {
        if (QDir::isAbsolutePath(record.source))
            folders << ExtractFilePath(record.source);
        if (QDir::isAbsolutePath(record.output))
            folders << ExtractFilePath(record.output);
    }
    if (const QString chosen = m_file.SettingsOutputFolder(); !chosen.isEmpty())
        folders << chosen;
    RemoveLeftoverWorkFiles(folders);
}

} // namespace orv
