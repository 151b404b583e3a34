// Any text in the prefix box against the address plan: either all 254
// addresses, or one message box and the addresses before the first one the
// conversion rejects; every queued address is the trimmed prefix, a dot and
// its host number, and converts.
#include <QApplication>
#include <cstdint>
#include <cstdlib>

#include "platform/services/winsock.h"
#include "platform/testing/testing.h"
#include "platform/ui/application.h"
#include "platform/ui/shell.h"
#include "unit1.h"

namespace {
int g_boxes = 0;

// One application and one window for the whole run, never destroyed: the
// fuzzer exits through exit(), after Qt's own globals are gone.
TfrmSodrel& Window() {
    [[maybe_unused]] static win::TApplication* app = nullptr;
    static TfrmSodrel* form = nullptr;
    if (!form) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        static int argc = 1;
        static char name[] = "fuzz_prefix";
        static char* argv[] = {name, nullptr};
        app = new win::TApplication(argc, argv);
        win::testing::SetHostName("fuzz");
        win::testing::SetHostAddresses("fuzz", {"127.0.0.1"});
        win::testing::SetBoxHook([](win::TBoxKind, const std::string&, const std::string&) {
            ++g_boxes;
            return win::IDOK;
        });
        form = new TfrmSodrel;
    }
    return *form;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TfrmSodrel& f = Window();
    f.edtIp->setText(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    g_boxes = 0;
    f.GetAllIP();
    const std::string prefix = f.Prefix();
    std::lock_guard lock(*f.FCSLock);
    const std::size_t n = f.FIPList->Addresses.size();
    if (n > 254) std::abort();
    if ((n < 254) != (g_boxes == 1) || g_boxes > 1) std::abort();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& ip = f.FIPList->Addresses[i];
        if (ip != prefix + "." + std::to_string(i + 1)) std::abort();
        if (win::inet_addr(ip.c_str()) == win::INADDR_NONE_VALUE) std::abort();
    }
    return 0;
}
