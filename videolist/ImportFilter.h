#pragma once
// Which files the import takes: the dialog's twenty extensions and its filter,
// and the wider rule for files that come from outside the dialog.
#include <QString>
#include <QStringList>

namespace orv {

// The video extensions the import dialog offers, in the order it lists them.
QStringList ImportExtensions();

// The dialog's one filter entry: its description is the patterns joined with
// ";" as users know it, its patterns are given apart so that they filter.
QString ImportDialogFilter();

// What a screen reader calls that entry, whose description says only its
// patterns.
QString ImportDialogTypeName();

// A file from outside the dialog (command line, a later start, a drop) is
// taken when it has one of the extensions (case ignored) or the system's
// MIME database, by its name or its content, calls it video or audio. The
// file must be a regular one: its content may be read.
bool IsImportableFile(const QString& path);

// A file of a kind the probe may read although the MIME database does not
// call it video or audio: an animated GIF, a camera's MXF file, RealMedia.
bool MayBeMedia(const QString& path);

} // namespace orv
