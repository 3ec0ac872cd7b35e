// The explorer: the main window on the message loop, with one worker per processor.
#include <QApplication>
#include <chrono>
#include <cstdlib>

#include "core/engine/render_pool.h"
#include "core/output/file_replacement.h"
#include "ui/app/main_window.h"
#include "ui/winsys/event_pump.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Before any save starts: a logout or a Ctrl-C in the terminal must not leave a half
    // written temporary beside the user's file.
    FileReplacement::InstallSignalCleanup();
    winsys::InstallMessagePump();
    RenderThreadPool pool;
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
