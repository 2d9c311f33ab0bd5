#pragma once
// What the probe found in a source video: its length and its streams, as far
// as the conversion needs them to choose its arguments.
#include <QString>
#include <optional>
#include <vector>

namespace orv {

struct MediaStream {
    enum class Type { Video, Audio, Other };
    Type type = Type::Other;
    QString codec; // the decoder's name ("h264", "aac" ...); may be empty
    int width = 0; // pixels; 0 when unknown or not a picture
    int height = 0;
    QString pixelFormat; // "yuv420p", "yuv420p10le" ...; empty when unknown
    int sampleRate = 0;  // Hz; 0 when unknown or not sound
    int channels = 0;
    bool coverPicture = false; // a still picture attached to the file, no video
    // Its length in seconds as the file declares it (or, for a file read to
    // its end, as its packets reach); nothing when unknown.
    std::optional<double> durationSeconds;
};

struct MediaInfo {
    std::optional<double> durationSeconds; // nothing when the file declares none
    std::vector<MediaStream> streams;

    // The first moving picture (cover pictures are no video), or nothing.
    const MediaStream* FirstVideo() const {
        for (const MediaStream& s : streams)
            if (s.type == MediaStream::Type::Video && !s.coverPicture)
                return &s;
        return nullptr;
    }
    const MediaStream* FirstAudio() const {
        for (const MediaStream& s : streams)
            if (s.type == MediaStream::Type::Audio)
                return &s;
        return nullptr;
    }
};

} // namespace orv
