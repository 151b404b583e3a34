// The part of the launchers that is the same on every system: the texts of
// failures that come after the launch, kept here until the window takes
// them (a message that is never handled leaves only its text behind).
#include "platform/ui/launch.h"

#include <map>
#include <mutex>

#include "platform/services/lifetime.h"

namespace win {

namespace {

struct TFaults {
    std::mutex Lock;  // guards the fields below
    std::map<WPARAM, std::string> Texts;
    WPARAM Next = 0;
};

// A waiter nobody waits for may post while the program ends.
TFaults& Faults() {
    static TNeverDestroyed<TFaults> faults;
    return *faults;
}

}  // namespace

void PostLaunchFault(HWND window, const std::string& text) {
    TFaults& f = Faults();
    WPARAM key;
    {
        std::lock_guard lock(f.Lock);
        key = ++f.Next;
        f.Texts[key] = text;
    }
    if (!PostMessage(window, SHOWLAUNCHFAULT, key, 0)) {
        std::lock_guard lock(f.Lock);
        f.Texts.erase(key);
    }
}

std::string LaunchFaultText(const TMessage& msg) {
    TFaults& f = Faults();
    std::lock_guard lock(f.Lock);
    const auto it = f.Texts.find(msg.WParam);
    if (it == f.Texts.end()) return {};
    std::string text = std::move(it->second);
    f.Texts.erase(it);
    return text;
}

}  // namespace win
