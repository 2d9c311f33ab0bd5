#pragma once
// A file of one run's own beside a final name: the program makes it new and
// empty (exclusively), a writer fills it under its own name, and it either
// replaces the final name all at once or is removed. Both steps act only on
// the file the program made, in the folder it was made in, whatever happened
// to that folder's path or to the final name meanwhile.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

namespace orv {

class WorkFile {
public:
    // Makes a new empty file in the folder of `finalPath`, named after its
    // file name and keeping its extension, so that a writer that picks a
    // format by extension picks the same one, with the given permission bits
    // (less the umask). Nothing on failure, with the errno in *error.
    static std::optional<WorkFile> Create(const QString& finalPath, int* error = nullptr,
                                          mode_t mode = 0666);

    WorkFile(WorkFile&& other) noexcept;
    WorkFile& operator=(WorkFile&&) = delete;
    WorkFile(const WorkFile&) = delete;
    ~WorkFile(); // removes the file unless it was committed

    // The file's path, for the writer.
    QString Path() const { return m_path; }

    // The file, open for writing, for a writer in this process; it stays
    // owned by the WorkFile.
    int Descriptor() const { return m_file; }

    // Renames the file over the final name. False (errno in *error) when the
    // file is no longer the one made here or the rename fails; the file is
    // then still there for Discard.
    bool Commit(int* error = nullptr);

    // Removes the file while it is still the one made here. True when it was
    // removed.
    bool Discard();

    // The file at the work name is the one made here: a regular file with
    // the same device and inode.
    bool StillOurs() const;

private:
    WorkFile() = default;

    int m_folder = -1; // the folder, opened when the file was made
    int m_file = -1;   // the file itself, held open so that its inode is never reused
    QByteArray m_name; // the file's name in that folder
    QByteArray m_finalName;
    QString m_path;
    bool m_done = false; // committed or discarded
};

// The name is one WorkFile::Create makes for some final name:
// ".<name>.orvanto-<six of a-z and 0-9><extension>", where the extension is
// empty or a "." and what follows it without another ".", and, without an
// extension, the name part holds no "." but at its start.
bool IsWorkFileName(const QString& name);

// Removes the program's own work files that runs which never ended (a
// program killed outright) left in the folders, and nothing else: regular
// files (never a link) of this user, with a name IsWorkFileName takes, that
// no process of this user has open. Returns how many went.
int RemoveLeftoverWorkFiles(const QStringList& folders);

// True when both paths name the same existing file (device and inode,
// following links), so writing one would overwrite the other.
bool SameExistingFile(const QString& a, const QString& b);

} // namespace orv
