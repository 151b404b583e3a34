// The real window for the screen-reader test (test_screen_reader.py): the
// program's window, with its console ping recorded in the file
// $SODREL_RECORD (one address a line) instead of started.
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/testing/testing.h"
#include "platform/ui/application.h"
#include "platform/ui/console.h"
#include "unit1.h"

namespace {
class FileRecorder : public win::TConsoleLauncher {
public:
    bool PingInConsole(const std::string& address, std::string*) override {
        std::ofstream(std::getenv("SODREL_RECORD"), std::ios::app) << address << "\n";
        return true;
    }
};
}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("SODREL_RECORD")) return 2;
    win::TApplication app(argc, argv);
    win::testing::TScopedFakes fakes;
    win::testing::SetConsoleLauncher(std::make_shared<FileRecorder>());
    // Hosts have no names here: the test is about the window.
    win::testing::SetHostNameLookup([](const std::string&) { return std::string(); });
    auto form = std::make_unique<TfrmSodrel>();
    form->Show();
    const int rc = app.Run();
    form.reset();
    return rc;
}
