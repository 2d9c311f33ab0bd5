#pragma once
// The video list kept on disk while it holds records, so that a list lost to
// a crash, a kill, a power cut or the session's end comes back at the next
// start (settings/ListState). Every change of the records is written soon
// after, all at once, on a thread of its own (a write waits for the disk,
// and the window must not); a normal leave removes the file. At start, a file left
// behind is offered back: yes restores the rows and their converted marks,
// no removes it.
#include "settings/ListState.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

namespace orv {

class ListImport;
class RecordList;

class ListKeeper : public QObject {
public:
    // The records and the import belong to the window and outlive this;
    // `file` is the list's file beside the program's settings.
    ListKeeper(RecordList& records, ListImport& import, ListState file);
    ~ListKeeper() override; // waits for a write under way

    // A file left behind by a run that did not leave normally: ask whether
    // to bring its list back, and do as answered. A leave before the answer
    // keeps the file.
    void OfferRestore();
    // A normal leave: the file goes.
    void Forget();
    // Any other leave: the file holds the list as it is now.
    void Flush();

    // Changes that come together are written together, this long after the
    // first of them.
    static constexpr int kWriteDelayMs = 1000;

private:
    // The records as the file keeps them, now.
    QList<ListRecord> kept() const;
    // Write them on the writer's thread, or (now) here once it is idle.
    void write();
    void writeNow();

    RecordList& m_records;
    ListImport& m_import;
    ListState m_file;
    QTimer m_writer;
    QThreadPool m_disk; // one thread: writes in the order they were asked for
    bool m_restoring = false;
};

} // namespace orv
