// Program entry: the command line first; then either sweeps with no window
// (commandline/sweepcommand.h), or the application, its one main window
// and the event loop.
#include <iostream>
#include <string>

#include "commandline/commandline.h"
#include "commandline/sweepcommand.h"
#include "commandline/watchcommand.h"
#include "platform/services/threads.h"
#include "platform/ui/application.h"
#include "unit1.h"

int main(int argc, char** argv) {
    // Before any thread of ours or of the toolkit's.
    win::PrepareForThreads();
    const commandline::TCommandLine line = commandline::Parse(argc, argv, std::cout, std::cerr);
    if (line.Done) return line.ExitCode;
    if (line.Sweep) return commandline::RunSweeps(line, argc, argv);
    if (line.Watch) return commandline::RunWatch(line);
    if (!win::HasDisplay(argc, argv)) {
        std::cerr << "sodrel: no display: sodrel --sweep "
                  << (line.Prefixes.empty() ? std::string("PREFIX") : line.Prefixes.front())
                  << " sweeps without a window\n";
        return 2;
    }

    win::TApplication app(argc, argv);
    TfrmSodrel form;
    frmSodrel = &form;
    if (!line.Prefixes.empty()) form.edtIp->SetText(line.Prefixes.front());
    form.Show();
    int rc = app.Run();
    frmSodrel = nullptr;
    return rc;
}
