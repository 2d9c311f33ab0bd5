// orvanto-probe -- FILE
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
// It reads the file with the system's FFmpeg libraries, as ffprobe does, but
// links only the three it needs: ffprobe's start (some 200 libraries, most of
// them for devices and filters a probe never uses) cost as much CPU as a
// short conversion. Only a local file is read: no protocol other than "file"
// is allowed, for the file named and for any file that one points to. It
// writes nothing else (the libraries' messages are off) and ends with 0 when
// it answered, 1 when the file could not be read, 2 on a wrong command line.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>
#include <cstring>
#include <string>

namespace {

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

std::string Stream(const AVStream& stream) {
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
    out += ", \"disposition\": {\"attached_pic\": ";
    out += (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) ? "1" : "0";
    return out + "}}";
}

} // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_QUIET);
    if (argc != 3 || std::strcmp(argv[1], "--") != 0) {
        std::fputs("usage: orvanto-probe -- FILE\n", stderr);
        return 2;
    }
    // "file:" names the protocol, so that no part of the name is taken for
    // another; the allowed list holds for every file the demuxer opens.
    const std::string url = std::string("file:") + argv[2];
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* format = nullptr;
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return 1;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return 1;
    }
    std::string out = "{\"streams\": [";
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (i > 0)
            out += ", ";
        out += Stream(*format->streams[i]);
    }
    out += "], \"format\": {";
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        char seconds[64];
        std::snprintf(seconds, sizeof seconds, "%.6f",
                      static_cast<double>(format->duration) / AV_TIME_BASE);
        out += "\"duration\": \"";
        out += seconds;
        out += '"';
    }
    out += "}}\n";
    avformat_close_input(&format);
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0
               ? 0
               : 1;
}
