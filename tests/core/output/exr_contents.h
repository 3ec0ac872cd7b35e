// Test helper: what an OpenEXR file of iteration values holds, read back through OpenEXR.
#pragma once

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/output/exr_file.h"

// What an EXR file holds: its channels by name and type, and the samples line by line.
struct ExrContents {
    std::map<std::string, Imf::PixelType> channels;
    Imf::Compression compression = Imf::NO_COMPRESSION;
    int width = 0, height = 0;
    std::vector<ExrSample> samples;  // line 0 first
};

inline ExrContents ReadExr(const std::filesystem::path& file) {
    Imf::InputFile in(file.c_str());
    ExrContents c;
    const Imf::Header& header = in.header();
    for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
        c.channels[it.name()] = it.channel().type;
    }
    c.compression = header.compression();
    const Imath::Box2i window = header.dataWindow();
    EXPECT_EQ(window.min, Imath::V2i(0, 0));
    c.width = window.max.x + 1;
    c.height = window.max.y + 1;
    const std::size_t count = static_cast<std::size_t>(c.width) * c.height;
    std::vector<std::uint32_t> n(count);
    std::vector<float> nf(count);
    Imf::FrameBuffer frame;
    frame.insert("N", Imf::Slice(Imf::UINT, reinterpret_cast<char*>(n.data()), 4, 4 * c.width));
    frame.insert("NF", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(nf.data()), 4, 4 * c.width));
    in.setFrameBuffer(frame);
    in.readPixels(0, c.height - 1);
    for (std::size_t i = 0; i < count; ++i) {
        c.samples.push_back({n[i], nf[i]});
    }
    return c;
}

// The samples of values (row by row from the bottom row, as a PixelBuffer holds a picture) with
// the top row first.
inline std::vector<ExrSample> TopFirst(const std::vector<double>& values, int width, int height) {
    std::vector<ExrSample> samples;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            samples.push_back(ExrSampleOf(values[static_cast<std::size_t>(y) * width + x]));
        }
    }
    return samples;
}
