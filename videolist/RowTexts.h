#pragma once
// Every word a row says of its record: how a run ended, below its output in
// the log, and what it tells a screen reader beyond its captions. The lower
// layers report facts; they become the user's words here.
#include "records/VideoRecord.h"

#include <QString>

namespace orv {

// The line the log shows below a run's output for how the run ended ("Hiba:
// ...", "Megszakítva: ...", "Figyelem: ..."); empty when there is nothing to
// tell.
QString RunEndLine(const RunReport& end);

// What the row's log shows: the run's latest output and, once it is over,
// how it ended.
QString LogShown(const VideoRecord& record);

// The preview's refusal on the toolkit's platform `platformName`.
QString NoPreviewLine(const QString& platformName);

// The names of a row's parts for a screen reader: the video's details, and
// its busy bar, which says whose bar it is (bars that run at once tell their
// videos apart; no name: the bar alone).
QString DetailsName();
QString BusyBarName(const QString& fileName);
// The text a paused bar shows on itself.
QString PausedBarText();
// The row menu's entries: pause or resume the conversion, open the folder
// of the converted file.
QString PauseEntry(bool pause);
QString FolderEntry();

// The preview button's description: the video it plays, and whether it
// plays now.
QString PreviewButtonDescription(const VideoRecord& record);

// The busy bar's description (and tooltip) while the record converts: that
// it is paused, and the time the conversion still needs when it is known
// ("Hátralévő idő: 1:05", hours when there are any: "1:02:05"); empty
// otherwise.
QString BusyBarDescription(const VideoRecord& record);

// The result picture's name: a success or a failure.
QString ResultPictureName(const VideoRecord& record);

// What is told when a conversion is over: the video, its result, and the
// reason of a failure (its end's line).
QString ResultAnnouncement(const VideoRecord& record);

// The status line's word on a conversion's end: "alma.avi: kész", or
// "alma.avi: nem sikerült, " and the reason of the row's last line without
// its "Hiba: ".
QString ResultNotice(const VideoRecord& record);

// The status line's word on a batch's end: "3 videó kész, 1 hiba".
QString BatchEndNotice(int converted, int failed);

} // namespace orv
