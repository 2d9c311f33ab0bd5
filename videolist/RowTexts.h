#pragma once
// What a row says of its record to a screen reader, beyond its captions.
#include "records/VideoRecord.h"

#include <QString>

namespace orv {

// The preview button's description: the video it plays, and whether it
// plays now.
QString PreviewButtonDescription(const VideoRecord& record);

// The result picture's name: a success or a failure.
QString ResultPictureName(const VideoRecord& record);

// What is told when a conversion is over: the video, its result, and the
// reason of a failure.
QString ResultAnnouncement(const VideoRecord& record);

} // namespace orv
