#include "core/output/picture_file.h"

#include "core/output/bmp_writer.h"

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

WriteStatus WritePicture(FileReplacement& file, const CFractal& renderer) {
    return WriteBitmap(file, renderer.pixels, renderer.width, renderer.height);
}

WriteStatus WritePicture(const std::string& path, const CFractal& renderer,
                         const WriteProgress& progress) {
    return WriteBitmapFile(path, renderer.pixels, renderer.width, renderer.height, progress);
}
