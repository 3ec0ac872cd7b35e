// The explorer: the main window on the message loop, with one worker per processor.
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

#include "core/engine/render_pool.h"
#include "core/output/file_replacement.h"
#include "ui/app/main_window.h"
#include "ui/winsys/event_pump.h"
#include "ui/winsys/message_box.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Before any save starts: a logout or a Ctrl-C in the terminal must not leave a half
    // written temporary beside the user's file.
    FileReplacement::InstallSignalCleanup();
    winsys::InstallMessagePump();
    std::unique_ptr<RenderThreadPool> started;
    try {
        started = std::make_unique<RenderThreadPool>();
    } catch (const std::system_error& e) {
        // Not one worker could start: a start-up failure like a window that cannot be made.
        winsys::MessageBox(nullptr, std::string("Cannot start the worker threads: ") + e.what(),
                           "Error!", winsys::MB_ICONEXCLAMATION);
        return 0;
    }
    RenderThreadPool& pool = *started;
    int code = 0;
    {
        CMainWindow window(pool);
        if (window.ok()) {
            window.Show();
            code = winsys::RunMessageLoop();
        }
        // A worker stuck in a slow step must not keep the process: the workers get a moment
        // to let go, then the process leaves without freeing what one may still touch.
        if (!pool.StopAll(std::chrono::milliseconds(250))) {
            std::_Exit(code);
        }
    }
    return code;
}
