/*
 * Carries an animation or a join command line from its arguments to an exit code.
 * RunAnimationCommand parses, answers a frame count if that is all that is asked, saves the scene
 * on request, opens the output, renders into it and, for a BMP series, writes the scene beside the
 * frames; a step that fails ends the run there. RunJoinCommand reads its own small grammar and
 * hands the pieces to JoinVideos. Failures past the parsing of an animation go through Fail, which
 * prints one message and gives the exit code.
 */
#include "cli/animation_command.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <new>
#include <system_error>

#include "cli/animation_job.h"
#include "cli/animation_settings.h"
#include "cli/render_job.h"
#include "core/deep/deep_renderer.h"
#include "core/params/scene_file.h"
#include "video/video_join.h"

namespace cli {

namespace {

int Fail(const std::string& message, int code = 1) {
    std::cerr << "quilvane-render: " << message << "\n";
    return code;
}

const char* const kJoinUsage = "Usage: quilvane-render --join PIECE... --output WHOLE";

// On one line, rewritten as frames are done; the spaces clear a longer estimate before.
std::function<void(int, int)> ProgressShown() {
    // Taken once, when the callback is made just before rendering, and copied into it, so the
    // estimate counts from the start of the run; a steady clock does not jump when the system time
    // is set.
    const auto start = std::chrono::steady_clock::now();
    return [start](int done, int count) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::fprintf(stderr, "\r%s    ", ProgressLine(done, count, elapsed.count()).c_str());
        std::fflush(stderr);
    };
}

}  // namespace

bool IsAnimationCommand(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            return true;
        }
    }
    return AsksForAnimation(args);
}

int RunAnimationCommand(const std::vector<std::string>& args) {
    const AnimationParseOutcome parsed = ParseAnimationArguments(args);
    if (!parsed.settings) {
        (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.text;
        return parsed.exitCode;
    }
    const AnimationSettings& s = *parsed.settings;
    // Answered before the warnings and before any file is written, so the number is all that is
    // printed.
    if (s.printFrameCount) {
        std::cout << s.FrameCount() << "\n";
        return 0;
    }
    for (const std::string& warning : parsed.warnings) {
        std::cerr << "quilvane-render: " << warning << "\n";
    }
    if (!s.picture.saveParams.empty()) {
        if (const WriteStatus saved = WriteSceneFile(s.picture.saveParams, SceneOfAnimation(s));
            !saved.ok()) {
            return Fail(saved.message);
        }
    }
    // Opened before rendering, so no computing time is spent on a file that cannot be written.
    OpenedSink opened(s);
    // Must come before sink(), which dereferences a pointer that stays null when the output was
    // refused.
    if (!opened.status().ok()) {
        return Fail(opened.status().message);
    }
    // Rewriting a line with \r makes sense on a terminal only; otherwise an empty function is
    // passed, which RenderAnimation tests before calling.
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    WriteStatus written;
    try {
        written = RenderAnimation(s, opened.sink(),
                                  terminal ? ProgressShown() : std::function<void(int, int)>{});
    } catch (const DeepReferenceShortage&) {
        return Fail(DeepReferenceShortageText(s.picture));
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for the frames of " + std::to_string(s.picture.width) +
                    " x " + std::to_string(s.picture.height));
    } catch (const std::system_error& e) {
        return Fail(std::string("cannot start the worker threads: ") + e.what());
    }
    if (terminal) {
        std::fputs("\n", stderr);
    }
    if (!written.ok()) {
        return Fail(written.message);
    }
    // Reached only when the frames are written, so a failed series gets no scene file. The pattern
    // frames/f%05d.bmp gives frames/f.qvp.
    if (s.output.bmpPattern) {
        // The frames' parameters beside them, as a video keeps them in its container.
        const std::string file = SceneFileOfPattern(s.output);
        if (const WriteStatus saved = WriteSceneFile(file, SceneOfAnimation(s)); !saved.ok()) {
            return Fail(saved.message);
        }
    }
    return 0;
}

bool IsJoinCommand(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--join") {
            return true;
        }
    }
    return false;
}

int RunJoinCommand(const std::vector<std::string>& args) {
    std::vector<std::string> pieces;
    std::string output;
    bool joinGiven = false, outputGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--join" && !joinGiven) {
            joinGiven = true;
            // Takes arguments up to the next one starting with "--" and leaves i on the last
            // piece, as the outer loop steps past it: with --join a.mkv b.mkv --output w.mkv, i
            // goes from 0 to 2 and the next turn reads --output.
            for (; i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0; ++i) {
                pieces.push_back(args[i + 1]);
            }
        } else if ((a == "--output" && i + 1 < args.size()) || a.rfind("--output=", 0) == 0) {
            if (outputGiven) {
                return Fail(std::string("--output: is given twice\n") + kJoinUsage, 2);
            }
            outputGiven = true;
            // args[++i] exists, since a bare --output enters this branch only with an argument
            // after it; 9 is the length of "--output=".
            output = a == "--output" ? args[++i] : a.substr(9);
        } else {
            return Fail("--join takes only pieces and --output, not '" + a + "'\n" + kJoinUsage, 2);
        }
    }
    if (pieces.empty() || output.empty()) {
        return Fail(std::string(pieces.empty() ? "--join: no pieces are given"
                                               : "--output: the joined video is missing") +
                        "\n" + kJoinUsage,
                    2);
    }
    const JoinResult joined = JoinVideos(pieces, output);
    if (!joined.status.ok()) {
        // A faulty piece or a refused output counts as a bad command line (2); other failures give
        // 1.
        return Fail(joined.status.message,
                    joined.pieceFault || joined.status.code == WriteCode::Refused ? 2 : 1);
    }
    return 0;
}

}  // namespace cli
