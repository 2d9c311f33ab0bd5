// orvanto-probe -- FILE
// orvanto-probe --measure FILE
// orvanto-probe --serve
//
// The program's own probe of one source video, run as a child before each
// conversion. It answers on standard output with what the conversion needs
// to choose its arguments, as JSON in the shape of ffprobe's answer to
// "-show_format -show_streams -print_format json", fields the program reads
// only:
//
//   {"streams": [{"codec_type": "video", "codec_name": "h264", "width": 640,
//                 "height": 480, "pix_fmt": "yuv420p",
//                 "disposition": {"attached_pic": 0}}, ...],
//    "format": {"duration": "10.000000"}}
//
// A stream's "duration" is given where the file declares it, as ffprobe
// gives it. "--measure" reads the whole file instead and gives each stream's
// length as far as its packets reach, and the file's as the longest of them:
// the check of a finished output, whose header may declare no length at all.
//
// It reads the file with the system's FFmpeg libraries, as ffprobe does, but
// links only the three it needs: ffprobe's start (some 200 libraries, most of
// them for devices and filters a probe never uses) cost as much CPU as a
// short conversion. Only a local file is read: no protocol other than "file"
// is allowed, for the file named and for any file that one points to. It
// writes nothing else (the libraries' messages are off) and ends with 0 when
// it answered, 1 when the file could not be read, 2 on a wrong command line.
//
// Loading the libraries (libavcodec alone pulls in some 130 others) takes
// some 60 ms of CPU, where reading a source takes one or two: a batch runs
// the serving form (Serve) once and has it probe one source after another.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Longer than any path the system takes.
constexpr std::size_t kMaxNameBytes = 65536;

// A JSON string of bytes that are names from the libraries' own tables.
std::string Quoted(const char* text) {
    std::string out = "\"";
    for (const char* p = text ? text : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + '"';
}

std::string Seconds(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

// `length`: the stream's length in seconds; negative when unknown.
std::string Stream(const AVStream& stream, double length) {
    const AVCodecParameters& p = *stream.codecpar;
    std::string out = "{\"codec_type\": ";
    const char* type = av_get_media_type_string(p.codec_type);
    out += Quoted(type ? type : "unknown");
    // Names as ffprobe gives them, "unknown" where it has none.
    const AVCodecDescriptor* codec = avcodec_descriptor_get(p.codec_id);
    out += ", \"codec_name\": ";
    out += Quoted(codec ? codec->name : "unknown");
    if (p.codec_type == AVMEDIA_TYPE_VIDEO) {
        out += ", \"width\": " + std::to_string(p.width);
        out += ", \"height\": " + std::to_string(p.height);
        const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(p.format));
        out += ", \"pix_fmt\": " + Quoted(format ? format : "unknown");
    } else if (p.codec_type == AVMEDIA_TYPE_AUDIO) {
        out += ", \"sample_rate\": \"" + std::to_string(p.sample_rate) + "\"";
        out += ", \"channels\": " + std::to_string(p.ch_layout.nb_channels);
    }
    if (length >= 0)
        out += ", \"duration\": \"" + Seconds(length) + '"';
    out += ", \"disposition\": {\"attached_pic\": ";
    out += (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) ? "1" : "0";
    return out + "}}";
}

// How long a packet lasts: as it says, or else one frame of its stream (a
// container that gives packets no length, as ASF does, still holds the last
// frame for that long).
double PacketSeconds(const AVStream& stream, const AVPacket& packet) {
    if (packet.duration > 0)
        return static_cast<double>(packet.duration) * av_q2d(stream.time_base);
    const AVCodecParameters& p = *stream.codecpar;
    if (p.codec_type == AVMEDIA_TYPE_VIDEO) {
        const AVRational rate =
            stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
        return rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0;
    }
    if (p.codec_type == AVMEDIA_TYPE_AUDIO && p.frame_size > 0 && p.sample_rate > 0)
        return static_cast<double>(p.frame_size) / p.sample_rate;
    return 0;
}

// How far each stream's packets reach, from the file's start, in seconds;
// -1 for a stream without a timed packet.
std::vector<double> MeasuredLengths(AVFormatContext& format) {
    std::vector<double> ends(format.nb_streams, -1);
    const int64_t start = format.start_time != AV_NOPTS_VALUE ? format.start_time : 0;
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return ends;
    while (av_read_frame(&format, packet) >= 0) {
        const unsigned index = static_cast<unsigned>(packet->stream_index);
        const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (index < format.nb_streams && at != AV_NOPTS_VALUE) {
            const AVStream& stream = *format.streams[index];
            const double end = static_cast<double>(at) * av_q2d(stream.time_base) -
                               static_cast<double>(start) / AV_TIME_BASE +
                               PacketSeconds(stream, *packet);
            ends[index] = std::max(ends[index], end);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return ends;
}

// Probes the file: its answer, one line; nothing when it could not be read.
std::string Answer(const char* path, bool measure) {
    // "file:" names the protocol, so that no part of the name is taken for
    // another; the allowed list holds for every file the demuxer opens.
    const std::string url = std::string("file:") + path;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* format = nullptr;
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return {};
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return {};
    }
    std::vector<double> lengths(format->nb_streams, -1);
    double fileLength = -1;
    if (measure) {
        lengths = MeasuredLengths(*format);
        for (const double length : lengths)
            fileLength = std::max(fileLength, length);
    } else {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream& stream = *format->streams[i];
            if (stream.duration != AV_NOPTS_VALUE)
                lengths[i] = static_cast<double>(stream.duration) * av_q2d(stream.time_base);
        }
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            fileLength = static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    std::string out = "{\"streams\": [";
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (i > 0)
            out += ", ";
        out += Stream(*format->streams[i], lengths[i]);
    }
    out += "], \"format\": {";
    if (fileLength > 0)
        out += "\"duration\": \"" + Seconds(fileLength) + '"';
    out += "}}\n";
    avformat_close_input(&format);
    return out;
}

bool Write(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

// The next name on standard input, up to its terminating zero byte. False at
// the end of the input, or on a name longer than any path.
bool ReadName(std::string& name) {
    name.clear();
    for (;;) {
        const int c = std::getc(stdin);
        if (c == EOF)
            return false;
        if (c == 0)
            return true;
        if (name.size() >= kMaxNameBytes)
            return false;
        name += static_cast<char>(c);
    }
}

// The serving form, which loads the libraries once for a whole batch: names
// come on standard input, each ended by a zero byte, and each is answered
// as the single form would, followed by a line of a full stop and that
// form's exit code (".0", ".1"). A name that starts with the byte 1 asks
// for the measured form of the rest. It ends with 0 at the end of the input,
// with 2 on a name longer than any path.
int Serve() {
    std::string name;
    while (ReadName(name)) {
        const bool measure = !name.empty() && name[0] == '\x01';
        const std::string answer = Answer(name.c_str() + (measure ? 1 : 0), measure);
        if (!Write(answer + (answer.empty() ? ".1\n" : ".0\n")))
            return 1;
    }
    return std::feof(stdin) ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_QUIET);
    if (argc == 2 && std::strcmp(argv[1], "--serve") == 0)
        return Serve();
    const bool measure = argc == 3 && std::strcmp(argv[1], "--measure") == 0;
    if (argc != 3 || (!measure && std::strcmp(argv[1], "--") != 0)) {
        std::fputs("usage: orvanto-probe -- FILE | orvanto-probe --measure FILE | "
                   "orvanto-probe --serve\n",
                   stderr);
        return 2;
    }
    const std::string answer = Answer(argv[2], measure);
    return !answer.empty() && Write(answer) ? 0 : 1;
}
