// The explorer: the main window on the message loop, with one worker per processor.
#include <QApplication>

#include "app/main_window.h"
#include "engine/render_pool.h"
#include "winsys/qt/event_pump.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    winsys::InstallMessagePump();
    RenderThreadPool pool;
    int code = 0;
    {
        CMainWindow window(pool);
        if (window.ok()) {
            window.Show();
            code = winsys::RunMessageLoop();
        }
    }
    return code;
}
