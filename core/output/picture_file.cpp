/*
 * Judges whether a picture size can be saved and sends a renderer's finished pixels to one of two
 * writers. The path's ending alone picks the format: ".png" goes to WritePng with the scene, while
 * other names go to the BMP writer, which drops the scene. The size check doesn't look at the
 * path, so the BMP limit also binds pictures that end up as PNG.
 */
#include "core/output/picture_file.h"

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
    // Reached only for TooLarge, so BitmapSizeProblem has a text to give here.
    return BitmapSizeProblem(width, height);
}

bool IsPngPath(std::string_view path) {
    if (path.size() < 4) {
        return false;
    }
    std::string ending(path.substr(path.size() - 4));
    for (char& c : ending) {
        // The cast matters because tolower is undefined for negative values, which a plain char
        // can hold in a UTF-8 name.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ending == ".png";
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
        FileReplacement file(path);
        return WritePng(file, renderer.pixels, renderer.width, renderer.height, scene, progress);
    }
    return WriteBitmapFile(path, renderer.pixels, renderer.width, renderer.height, progress);
}
