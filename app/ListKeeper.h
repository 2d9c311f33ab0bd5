#pragma once
// The video list kept on disk while it holds records, so that a list lost to
// a crash, a kill, a power cut or the session's end comes back at the next
// start (settings/ListState). Every change of the records is written soon
// after, all at once, on a thread of its own (a write waits for the disk,
// and the window must not); a normal leave removes the file. At start, a file left
// behind is offered back: yes restores the rows, each as it was (converted
// with its output, or waiting), no removes it. Either way the program's own
// work files that the runs of that list left behind go.
//
// The file keeps a record as converted only while its last conversion
// succeeded (or it came back converted and nothing happened to it since): a
// record that failed, was interrupted or still runs is kept as waiting.
//
// The file belongs to one running program (ListFileLock): a program that
// finds it held by another neither offers, writes nor removes it. A folder
// that does not let the file be written or removed is said once, and the
// list is not kept in that run.
#include "settings/ListState.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

namespace orv {

class Application;
class ListImport;
class RecordList;
namespace ui {
struct DialogService;
}

class ListKeeper : public QObject {
public:
    // The records, the import, the application object and the dialog
    // service outlive this; `file` is the list's file beside the program's
    // settings.
    ListKeeper(RecordList& records, ListImport& import, ListState file,
               const Application& application, const ui::DialogService& dialogs);
    ~ListKeeper() override; // waits for a write under way

    // A file left behind by a run that did not leave normally: ask whether
    // to bring its list back, and do as answered. A leave asked for while
    // the question is open keeps the file as it was.
    void OfferRestore();
    // A normal leave: the file goes.
    void Forget();
    // Any other leave: the file holds the list as it is now.
    void Flush();

    // A write is waiting for changes that may come with it, or under way.
    bool WriteDue() const { return m_writer.isActive() || m_writesUnderWay > 0; }

    // Changes that come together are written together, this long after the
    // first of them.
    static constexpr int kWriteDelayMs = 1000;

private:
    // The records as the file keeps them, now.
    QList<ListRecord> kept() const;
    // Write them on the writer's thread, or (now) here once it is idle.
    void write();
    void writeNow();
    // The file is this program's to write: its folder's lock is held (a
    // folder that is missing is made and locked now).
    bool owned();
    // The list cannot be kept in this run: said once, with the reason.
    void cannotKeep(int error);
    // A write that failed for a reason the folder gives.
    void writeFailed(int error);
    // The work files the listed records' runs may have left.
    void removeLeftovers(const QList<ListRecord>& records) const;

    RecordList& m_records;
    ListImport& m_import;
    ListState m_file;
    ListFileLock m_lock;
    const Application& m_application; // a leave asked meanwhile
    const ui::DialogService& m_dialogs;
    QTimer m_writer;
    QThreadPool m_disk; // one thread: writes in the order they were asked for
    bool m_restoring = false;
    // The restore question is open: the file still holds the list it asks
    // about, and nothing is written over it until it is answered.
    bool m_asking = false;
    bool m_keeping = true; // false: the list is not kept in this run
    std::atomic<int> m_writesUnderWay = 0;
};

} // namespace orv
