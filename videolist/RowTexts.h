#pragma once
// What a row says of its record to a screen reader, beyond its captions.
#include "records/VideoRecord.h"

#include <QString>

namespace orv {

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
// reason of a failure.
QString ResultAnnouncement(const VideoRecord& record);

// The status line's word on a conversion's end: "alma.avi: kész", or
// "alma.avi: nem sikerült, " and the reason of the row's last line without
// its "Hiba: ".
QString ResultNotice(const VideoRecord& record);

// The status line's word on a batch's end: "3 videó kész, 1 hiba".
QString BatchEndNotice(int converted, int failed);

} // namespace orv
