// Test helper: reads a video file back through FFmpeg's demuxers and decoders and returns what
// a player would find in it, frames turned back into PixelBuffer bytes (blue, green, red, row 0
// at the bottom).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ReadVideo {
    std::string error;  // empty when the file was read to its end
    AVCodecID codec = AV_CODEC_ID_NONE;
    int profile = FF_PROFILE_UNKNOWN;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    AVColorRange colorRange = AVCOL_RANGE_UNSPECIFIED;
    int width = 0, height = 0;
    AVRational timeBase{0, 1};    // of the stream: scale / rate in an AVI
    AVRational frameRate{0, 1};   // the average the demuxer reports
    std::vector<bool> keyFrames;  // per packet, in file order
    std::vector<std::vector<std::uint8_t>> frames;
};

namespace video_reader_detail {

// Decoded pixels to bottom-up BGR: the lossless formats by hand, so an exact comparison does not
// rest on a conversion; the others through swscale as a player would.
inline std::vector<std::uint8_t> ToPicture(const AVFrame& f) {
    const int w = f.width, h = f.height;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3);
    auto rowOut = [&](int yTop) { return &out[static_cast<std::size_t>(h - 1 - yTop) * w * 3]; };
    if (f.format == AV_PIX_FMT_BGR24 || f.format == AV_PIX_FMT_BGR0) {
        const int step = f.format == AV_PIX_FMT_BGR24 ? 3 : 4;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* in = f.data[0] + static_cast<std::ptrdiff_t>(f.linesize[0]) * y;
            std::uint8_t* o = rowOut(y);
            for (int x = 0; x < w; ++x) {
                std::memcpy(o + 3 * x, in + step * x, 3);
            }
        }
        return out;
    }
    SwsContext* sws = sws_getContext(
        w, h, static_cast<AVPixelFormat>(f.format), w, h, AV_PIX_FMT_BGR24,
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (f.colorspace == AVCOL_SPC_BT709) {
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(sws, bt709, f.color_range == AVCOL_RANGE_JPEG, bt709, 1, 0,
                                 1 << 16, 1 << 16);
    }
    // Bottom-up output: start at the last row, step backwards.
    std::uint8_t* dst[1] = {&out[static_cast<std::size_t>(h - 1) * w * 3]};
    int dstStride[1] = {-w * 3};
    sws_scale(sws, f.data, f.linesize, 0, h, dst, dstStride);
    sws_freeContext(sws);
    return out;
}

}  // namespace video_reader_detail

inline ReadVideo ReadVideoFile(const std::string& path) {
    ReadVideo v;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) {
        v.error = "cannot open";
        return v;
    }
    AVCodecContext* dec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(dec, frame) == 0) {
            v.frames.push_back(video_reader_detail::ToPicture(*frame));
            v.pixelFormat = static_cast<AVPixelFormat>(frame->format);
            v.colorRange = frame->color_range;
            av_frame_unref(frame);
        }
    };
    const AVCodec* codec = nullptr;
    const int index = avformat_find_stream_info(in, nullptr) < 0
                          ? -1
                          : av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || in->nb_streams != 1) {
        v.error = "no single video stream";
    } else {
        const AVStream* st = in->streams[index];
        v.codec = st->codecpar->codec_id;
        v.profile = st->codecpar->profile;
        v.width = st->codecpar->width;
        v.height = st->codecpar->height;
        v.timeBase = st->time_base;
        v.frameRate = st->avg_frame_rate;
        dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, st->codecpar);
        dec->thread_count = 1;
        if (avcodec_open2(dec, codec, nullptr) < 0) {
            v.error = "no decoder";
        } else {
            while (av_read_frame(in, packet) >= 0) {
                v.keyFrames.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
                if (avcodec_send_packet(dec, packet) < 0) {
                    v.error = "undecodable packet";
                }
                av_packet_unref(packet);
                drain();
            }
            avcodec_send_packet(dec, nullptr);
            drain();
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    avformat_close_input(&in);
    return v;
}

// Peak signal-to-noise ratio of b against a over all bytes, in decibels (infinite when equal).
inline double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    if (sum == 0) {
        return INFINITY;
    }
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}
