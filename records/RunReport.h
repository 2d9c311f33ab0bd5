#pragma once
// How a record's run ended, as facts: the line the row's log shows below
// the run's output, and why a conversion failed. The row words them; below
// the view nothing holds the user's words.
#include "platform/RunEnd.h"

#include <QString>

namespace orv {

// What made a conversion fail, as far as the program can tell.
enum class FailureCause {
    NoVideo,      // no readable moving picture in the file
    NoStreams,    // neither a picture nor sound to convert
    NoAudio,      // no sound for the audio-only preset
    Damaged,      // the file is damaged or incomplete
    EndsEarly,    // the file holds less than it declares
    DiskFull,     // the output's disk is full
    EncoderError, // anything else: the encoder's own words
};

struct RunReport {
    enum class Kind {
        // The child ended as `child` tells (an exit code 0: nothing to say);
        // `path` is the program. For a signal, `message` is the first error
        // line the program wrote, if any.
        ChildEnded,
        // Converted, with the source's damaged sound made silence.
        SoundSilenced,
        // The source lacks what the preset needs: `cause`.
        Refused,
        // The encoder ended with exit code `code`: `cause` from its line,
        // `message` that line (empty when it wrote nothing).
        EncoderFailed,
        // The output holds `have` of the `want` seconds of the source: the
        // source ends sooner than it declares.
        EndsEarly,
        // The output's sound, or its picture, holds `have` of the source's
        // `want` seconds.
        SoundShort,
        PictureShort,
        // The output at `path` is the source itself: nothing was started.
        OutputIsSource,
        // The output's work file at `path` could not be made, or the finished
        // file could not take the name `path`: the system's error `code`.
        OutputNotCreated,
        OutputNotPlaced,
        // The player cannot draw on the toolkit's platform `message`.
        NoPreview,
        // The program's own failure: `message`.
        Failed,
    };

    Kind kind = Kind::ChildEnded;
    RunEnd child{RunEnd::Kind::Exited, 0, false};
    FailureCause cause = FailureCause::EncoderError;
    int code = 0;
    QString path;
    QString message;
    double have = 0;
    double want = 0;

    // A child's end as the run's end.
    static RunReport OfChild(const RunEnd& end, const QString& program) {
        RunReport report;
        report.child = end;
        report.path = program;
        return report;
    }
    static RunReport Of(Kind kind) {
        RunReport report;
        report.kind = kind;
        return report;
    }
    // Nothing to tell below the run's output.
    bool Silent() const {
        return kind == Kind::ChildEnded && child.kind == RunEnd::Kind::Exited && child.code == 0;
    }

    bool operator==(const RunReport&) const = default;
};

} // namespace orv
