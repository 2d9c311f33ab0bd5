#pragma once
// Path helpers. On this system the only path delimiter is "/".
#include <QString>
#include <optional>

namespace orv {

// The folder part of a path, up to and including its last delimiter
// ("" when the path has none).
QString ExtractFilePath(const QString& path);

// What follows the last delimiter (the whole path when it has none).
QString ExtractFileName(const QString& path);

// True when a regular file exists at the path, following symbolic links: a
// broken link or a folder does not count.
bool FileExists(const QString& path);

// Length of a file in bytes, read by opening it and seeking to its end, or
// nothing when it cannot be opened.
std::optional<qint64> FileLength(const QString& path);

// The length of the regular file at the path (following symbolic links), from
// one look at the file system; nothing when FileExists would be false. For a
// regular file it is the length FileLength reads, without opening the file.
std::optional<qint64> RegularFileSize(const QString& path);

} // namespace orv
