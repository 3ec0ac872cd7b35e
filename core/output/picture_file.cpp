/*
 * Judges whether a picture's size can be saved, and sends a finished render to the PNG or the BMP
 * writer by the ending of its path. FitOfPictureSize decides and PictureSizeProblem words the same
 * decision, so the two cannot disagree. The BMP limit holds for PNG paths too, since neither looks
 * at the path.
 */
#include "core/output/picture_file.h"

#include <algorithm>

#include "core/output/bmp_writer.h"

#include <cctype>

#include "core/output/png_file.h"

namespace {

constexpr long long kMinWidth = 10;

}  // namespace

PictureSizeFit FitOfPictureSize(long long width, long long height) {
    if (width < kMinWidth || height < 1) {
        return PictureSizeFit::TooSmall;
    }
    return BitmapSizeProblem(width, height).empty() ? PictureSizeFit::Fits
                                                    : PictureSizeFit::TooLarge;
}

std::string PictureSizeProblem(long long width, long long height) {
    switch (FitOfPictureSize(width, height)) {
        case PictureSizeFit::Fits:
            return "";
        case PictureSizeFit::TooSmall:
            return "a picture must be at least 10 pixels wide and 1 pixel high";
        case PictureSizeFit::TooLarge:
            break;
    }
    return BitmapSizeProblem(width, height);
}

bool HasEnding(std::string_view path, std::string_view ending) {
    if (path.size() < ending.size()) {
        return false;
    }
    // The size test above keeps the start inside path. Only path's characters are lowered, so an
    // ending with a capital never matches; the cast keeps tolower defined for bytes above 127.
    return std::equal(ending.begin(), ending.end(), path.end() - ending.size(), [](char e, char c) {
        return e == std::tolower(static_cast<unsigned char>(c));
    });
}

bool IsPngPath(std::string_view path) {
    return HasEnding(path, ".png");
}

WriteStatus WritePicture(FileReplacement& file, const CFractal& renderer, std::string_view scene) {
    if (IsPngPath(file.path())) {
        return WritePng(file, renderer.pixels, renderer.width, renderer.height, scene);
    }
    return WriteBitmap(file, renderer.pixels, renderer.width, renderer.height);
}

WriteStatus WritePicture(const std::string& path, const CFractal& renderer,
                         const WriteProgress& progress, std::string_view scene) {
    if (IsPngPath(path)) {
        // WritePng commits the file itself; when it returns earlier, the destructor removes the
        // temporary.
        FileReplacement file(path);
        return WritePng(file, renderer.pixels, renderer.width, renderer.height, scene, progress);
    }
    return WriteBitmapFile(path, renderer.pixels, renderer.width, renderer.height, progress);
}
