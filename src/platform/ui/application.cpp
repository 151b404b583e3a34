// The error report, the same on every system: its text, OK or Cancel, and
// the guard every event handler runs in.
#include <cstdlib>

#include "platform/ui/application.h"
#include "platform/ui/seams.h"
#include "platform/ui/shell.h"

namespace win {

namespace {
std::string MessageOf(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "Unknown exception";
    }
}
}  // namespace

std::string ApplicationErrorText(const std::string& message) {
    std::string m = message;
    if (m.empty() || m.back() != '.') m += '.';
    return m + "\r\rPress OK to ignore and risk data corruption.\rPress Cancel to kill the program.";
}

void HandleException(std::exception_ptr e) {
    int pressed = ShowErrorBox(ActiveForm(), ApplicationTitle(), ApplicationErrorText(MessageOf(e)));
    if (pressed == IDOK) return;
    if (seams::Terminate()) return;
    std::_Exit(1);  // at once: no handler, no clean-up, as asked
}

void Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

}  // namespace win
