#pragma once
// One video of the list as data: what identifies it, what the queue needs to
// convert it, and everything its row shows. The row on screen is a view of
// it and keeps nothing of its own that the list's rules read.
#include "records/MediaInfo.h"
#include "records/RunReport.h"

#include <QString>
#include <optional>
#include <vector>

namespace orv {

// A video's details as the import gathers them.
struct TVideoReszletek {
    QString FileName;
    QString FullPath;
    QString SizeText;
};

// The picture a row shows after its last conversion.
enum class ResultPicture { None, Success, Failure };

struct VideoRecord {
    QString SourcePath;      // the source video's full path
    QString CommandTemplate; // the encoder's argument template
    bool Converted = false;  // the queue passes the record over
    bool Removed = false;    // taken out of the list (then also Converted)
    // What the probe found when the record's last conversion began; nothing
    // before the first one and when the probe gave no usable answer.
    std::optional<MediaInfo> media;

    // What the row shows.
    TVideoReszletek details;
    QString logText;          // the latest output of a run
    bool logShowsEnd = false; // a run is over: the log shows the end of its text
    // How the runs since the latest output ended, told below it in turn
    // (a run with nothing to tell adds none).
    std::vector<RunReport> logEnds;
    ResultPicture result = ResultPicture::None;
    RunReport resultReport;      // how the last conversion ended
    QString outputPath;          // the file the last successful conversion wrote
    bool previewPlaying = false; // a preview of the record plays
    bool busy = false;           // the busy bar runs
    bool paused = false;         // its conversion is paused
    // How far its conversion has got, 0..1, and the time it still needs in
    // seconds, while the encoder tells and the source's duration is known.
    std::optional<double> progress;
    std::optional<double> remainingSeconds;

    bool ShowsSuccess() const { return result == ResultPicture::Success; }
};

} // namespace orv
