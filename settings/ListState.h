#pragma once
// The list's state file, "konverter.lista" beside "konverter.ini": while the
// video list holds records, it keeps each record's source path, whether it
// was converted and the file its conversion wrote, in list order, so that a
// list lost to a crash, a kill or a power cut can be brought back at the next
// start. Removed records are not written. The file exists only while there is
// a record to keep.
//
// The file is text, one line each, every line ended by "\n":
//
//   orvanto-list 2          the format and its version
//   + /a%20video /out.mp4   a record: "+" converted, "-" not yet, a blank,
//   - /another%0Apath       then the path; a converted record may add a
//   + /third.avi            blank and the path of the file it wrote
//   end 3                   the number of records: the file is whole
//
// Version 1 is read as well: the same, but no record holds a second path.
//
// A path is the bytes QFile::encodeName gives for it, each byte that is not a
// printable ASCII character other than a blank (0x21 to 0x7E), and "%", as
// "%" and two upper-case hex digits. A line break, a blank at either end or a
// byte that is not UTF-8 thus stays what it was, and no path holds a line
// break or a blank of the file's own.
//
// Bounds, so that no list makes an unbounded file nor a file an unbounded
// read: at most kMaxRecords records, at most kMaxFileBytes bytes in all, a
// path of at most kMaxPathBytes bytes (the longest one the system opens). A
// write leaves out what lies past them; a read never reads more.
#include "settings/Settings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace orv {

// The file's name, beside the settings file.
inline constexpr const char* kListStateFileName = "konverter.lista";

// The state file's full path: the settings file's folder, by the same rules.
QString ListStateFilePath(const ProgramContext& program,
                          SettingsPlace place = BuildSettingsPlace());

struct ListRecord {
    ListRecord() = default;
    ListRecord(QString source_, bool converted_, QString output_ = QString())
        : source(std::move(source_)), converted(converted_), output(std::move(output_)) {}

    QString source; // the source video's full path
    bool converted = false;
    // The file the conversion wrote (a converted record only); empty when
    // not known.
    QString output;

    friend bool operator==(const ListRecord&, const ListRecord&) = default;
};

enum class ListFileState {
    Missing, // no file: the last run left normally, or there was no list
    Whole,   // read to its end line: every record it was written with
    Damaged, // not readable, not of this format, or cut or changed somewhere
};

struct ListReading {
    ListFileState state = ListFileState::Missing;
    // Whole: every record. Damaged: the records of the whole lines before the
    // first fault, which may be fewer than were written (or none).
    QList<ListRecord> records;
};

struct ListWriting {
    bool ok = false; // the file holds what was kept (or, when nothing was, is gone)
    int error = 0;   // the errno of a write that failed
    // Records not written: a path no file can have (empty, holding a NUL or
    // longer than kMaxPathBytes) and every record past the bounds.
    qsizetype leftOut = 0;
};

class ListState;

// The list file belongs to one running program: the one that holds the lock
// on the file's folder (flock), from its start to its end. Moving hands the
// lock on; the lock goes with its last holder.
class ListFileLock {
public:
    enum class State {
        Held,     // this program's
        Taken,    // another running program holds it
        NoFolder, // the folder is not there (yet)
        Failed,   // the folder cannot be opened or locked here
    };

    ListFileLock() = default; // holds nothing (Failed)
    ListFileLock(ListFileLock&& other) noexcept;
    ListFileLock& operator=(ListFileLock&& other) noexcept;
    ListFileLock(const ListFileLock&) = delete;
    ListFileLock& operator=(const ListFileLock&) = delete;
    ~ListFileLock();

    State state() const { return m_state; }

private:
    friend class ListState;
    int m_folder = -1;
    State m_state = State::Failed;
};

class ListState {
public:
    static constexpr qsizetype kMaxRecords = 100000;
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxPathBytes = 4095;

    // The file beside the program's settings file of the given place. In the
    // user's configuration folder, a write first makes that folder when it
    // is missing, as a settings write does.
    explicit ListState(const ProgramContext& program, SettingsPlace place = BuildSettingsPlace());

    // A file at any path, in a folder that exists.
    static ListState AtPath(const QString& path);

    const QString& Path() const { return m_path; }

    // Replaces the file with the records, all at once: a new file (mode 0600)
    // beside it, flushed to disk and renamed over it, so that a failed write
    // leaves the old file whole. The records are kept in order up to the
    // first one past the bounds; no record to keep removes the file.
    ListWriting Write(const QList<ListRecord>& records) const;

    // Removes the file. True when it is gone (or was never there).
    bool Remove() const;

    // The errno that keeps the file's folder from taking a new file or
    // losing one (a folder that is read-only, or not this user's to write
    // in), or 0.
    int FolderRefusal() const;

    // The lock on the file's folder for this program (see ListFileLock). With
    // `makeFolder`, a missing folder is first made as a write makes it.
    ListFileLock Lock(bool makeFolder = false) const;

    // The output folder the settings beside the file name (the one chosen
    // with "következő mappa", whether chosen now or not); empty when there
    // is none, it is not an absolute path, or the file is at a path of its
    // own.
    QString SettingsOutputFolder() const;

    // The file's records. Reads at most kMaxFileBytes + 1 bytes; anything that
    // is not a regular file counts as damaged.
    ListReading Read() const;

    // The file's bytes for the records, and how many were left out.
    static QByteArray Format(const QList<ListRecord>& records, qsizetype* leftOut = nullptr);
    // The records that bytes of a file hold.
    static ListReading Parse(QByteArrayView bytes);

private:
    ListState(QString path, bool makeFolder) : m_path(std::move(path)), m_makeFolder(makeFolder) {}

    QString m_path;
    bool m_makeFolder = false;
    // The program whose settings file the file is beside, and the place.
    std::optional<ProgramContext> m_program;
    SettingsPlace m_place = SettingsPlace::BesideExecutable;
};

} // namespace orv
