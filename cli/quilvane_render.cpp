// quilvane-render: renders a fractal picture to a BMP or PNG file (and its iteration values to an
// OpenEXR file), or an animation to a video or a
// series of BMP files (or a range of its frames), or joins such ranges' videos, from the
// command line.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <new>
#include <optional>
#include <system_error>

#include "cli/animation_command.h"
#include "cli/render_job.h"
#include "cli/render_settings.h"
#include "core/deep/deep_renderer.h"
#include "core/output/exr_file.h"
#include "core/output/picture_file.h"
#include "core/params/scene_file.h"

using namespace cli;

namespace {

int Fail(const std::string& message) {
    std::cerr << "quilvane-render: " << message << "\n";
    return 1;
}

std::string SizeText(const RenderSettings& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

void ShowProgress(int percent) {
    std::fprintf(stderr, "\rRendering %3d%%", percent);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any writer starts: no signal may leave a temporary behind.
    FileReplacement::InstallSignalCleanup();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (IsJoinCommand(args)) {
        return RunJoinCommand(args);
    }
    if (IsAnimationCommand(args)) {
        return RunAnimationCommand(args);
    }
    const ParseOutcome parsed = ParseRenderArguments(args);
    if (!parsed.settings) {
        (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.text;
        return parsed.exitCode;
    }
    for (const std::string& warning : parsed.warnings) {
        std::cerr << "quilvane-render: " << warning << "\n";
    }
    const RenderSettings& s = *parsed.settings;
    if (!s.saveParams.empty()) {
        const Scene written = SceneOfSettings(s);
        if (const WriteStatus saved = WriteSceneFile(s.saveParams, written); !saved.ok()) {
            return Fail(saved.message);
        }
        if (s.output.empty() && s.values.empty()) {
            return 0;
        }
    }
    if (const std::string problem = PictureSizeProblem(s.width, s.height); !problem.empty()) {
        return Fail(problem);
    }
    // Opened before rendering, so no computing time is spent on a file that cannot be written.
    std::optional<FileReplacement> picture, values;
    for (auto [file, path] : {std::pair{&picture, &s.output}, std::pair{&values, &s.values}}) {
        if (!path->empty() && !file->emplace(*path).ok()) {
            return Fail((*file)->status().message);
        }
    }

    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    std::unique_ptr<CFractal> renderer;
    try {
        renderer = MakeRendererFor(s, values.has_value());
        RenderPicture(*renderer, s.threads, terminal ? ShowProgress : std::function<void(int)>{});
    } catch (const DeepReferenceShortage&) {
        return Fail(DeepReferenceShortageText(s));
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for a " + SizeText(s) + " picture" +
                    (values ? " and its iteration values" : ""));
    } catch (const std::system_error& e) {
        return Fail(std::string("cannot start the worker threads: ") + e.what());
    }
    if (terminal) {
        std::fputs("\n", stderr);
    }

    if (picture) {
        const std::string scene = IsPngPath(s.output) ? SceneText(SceneOfSettings(s)) : "";
        if (const WriteStatus written = WritePicture(*picture, *renderer, scene); !written.ok()) {
            return Fail(written.message);
        }
    }
    if (values) {
        if (const WriteStatus written = WriteValuesExr(*values, *renderer); !written.ok()) {
            return Fail(written.message);
        }
    }
    return 0;
}
