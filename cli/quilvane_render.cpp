// quilvane-render: renders one fractal picture to a BMP file from the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <system_error>

#include "cli/render_job.h"
#include "cli/render_settings.h"
#include "output/bmp_writer.h"

namespace {

int Fail(const std::string& message) {
    std::cerr << "quilvane-render: " << message << "\n";
    return 1;
}

std::string SizeText(const RenderSettings& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// Refuses before rendering what could never be written, so no computing time is lost on it.
std::string WhyUnwritable(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return "no folder " + folder;
    }
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return "it is not a regular file";
    }
    return "";
}

void ShowProgress(int percent) {
    std::fprintf(stderr, "\rRendering %3d%%", percent);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    const ParseOutcome parsed =
        ParseRenderArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.settings) {
        (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.text;
        return parsed.exitCode;
    }
    const RenderSettings& s = *parsed.settings;
    if (BitmapFileSize(s.width, s.height) > UINT32_MAX) {
        return Fail("a " + SizeText(s) + " picture is too large for a BMP file (4 GiB at most)");
    }
    if (const std::string why = WhyUnwritable(s.output); !why.empty()) {
        return Fail("cannot write " + s.output + ": " + why);
    }

    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    PixelBuffer picture;
    try {
        picture = RenderPicture(s, terminal ? ShowProgress : std::function<void(int)>{});
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for a " + SizeText(s) + " picture");
    } catch (const std::system_error& e) {
        return Fail(std::string("cannot start the worker threads: ") + e.what());
    }
    if (terminal) {
        std::fputs("\n", stderr);
    }

    if (!WriteBitmapFile(s.output, picture.data(), picture.width(), picture.height())) {
        return Fail("cannot write " + s.output + ": " + std::strerror(errno));
    }
    return 0;
}
