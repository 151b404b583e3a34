// The test build's answers at the desktop's seams (ui/seams.h) and the
// setters of platform/testing/testing.h that change them. Used on the UI
// thread only.
#include "platform/testing/testing.h"
#include "platform/ui/console.h"
#include "platform/ui/seams.h"

namespace win {

namespace {

struct Fakes {
    testing::TBoxHook box;
    std::shared_ptr<TConsoleLauncher> launcher;
    std::function<bool(const std::string&, const std::string&)> starter;
    std::function<void()> terminate;
    testing::TMenuHook menu;
    testing::TMenuItemsHook menuItems;
    testing::TSaveFileHook saveFile;
    testing::TTextHook text;
    testing::TChoiceHook choice;
    testing::TNotifyHook notify;
    std::function<void(bool)> notifier;
};
Fakes g_fakes;

void Restore() { g_fakes = Fakes{}; }

}  // namespace

namespace seams {

std::optional<int> Box(TBoxKind kind, const std::string& caption, const std::string& text) {
    if (!g_fakes.box) return std::nullopt;
    return g_fakes.box(kind, caption, text);
}
TConsoleLauncher* ConsoleLauncher() { return g_fakes.launcher.get(); }
std::optional<bool> StartProcess(const std::string& application, const std::string& commandLine) {
    if (!g_fakes.starter) return std::nullopt;
    return g_fakes.starter(application, commandLine);
}
bool Terminate() {
    if (!g_fakes.terminate) return false;
    g_fakes.terminate();
    return true;
}

std::optional<int> Menu(const std::vector<TMenuItem>& items) {
    if (g_fakes.menuItems) return g_fakes.menuItems(items);
    if (!g_fakes.menu) return std::nullopt;
    std::vector<std::string> captions;
    for (const TMenuItem& item : items) captions.push_back(item.Caption);
    return g_fakes.menu(captions);
}
bool Notifier(bool on) {
    if (!g_fakes.notifier) return false;
    g_fakes.notifier(on);
    return true;
}
bool Notify(const std::string& title, const std::string& text) {
    if (!g_fakes.notify) return false;
    g_fakes.notify(title, text);
    return true;
}
std::optional<std::optional<std::string>> SaveFileName(const std::string& suggested) {
    if (!g_fakes.saveFile) return std::nullopt;
    return g_fakes.saveFile(suggested);
}
std::optional<std::optional<std::string>> Text(const std::string& prompt, const std::string& initial) {
    if (!g_fakes.text) return std::nullopt;
    return g_fakes.text(prompt, initial);
}
std::optional<std::optional<int>> Choice(const std::string& text, const std::vector<std::string>& choices,
                                         int current) {
    if (!g_fakes.choice) return std::nullopt;
    return g_fakes.choice(text, choices, current);
}

}  // namespace seams

namespace testing {

void SetBoxHook(TBoxHook hook) {
    OnRestore(&Restore);
    g_fakes.box = std::move(hook);
}
void SetConsoleLauncher(std::shared_ptr<TConsoleLauncher> launcher) {
    OnRestore(&Restore);
    g_fakes.launcher = std::move(launcher);
}
void SetProcessStarter(std::function<bool(const std::string& application, const std::string& commandLine)> start) {
    OnRestore(&Restore);
    g_fakes.starter = std::move(start);
}
void SetTerminate(std::function<void()> terminate) {
    OnRestore(&Restore);
    g_fakes.terminate = std::move(terminate);
}

void SetMenuHook(TMenuHook hook) {
    OnRestore(&Restore);
    g_fakes.menu = std::move(hook);
}
void SetMenuItemsHook(TMenuItemsHook hook) {
    OnRestore(&Restore);
    g_fakes.menuItems = std::move(hook);
}
void SetNotifyHook(TNotifyHook notify, std::function<void(bool on)> notifier) {
    OnRestore(&Restore);
    g_fakes.notify = std::move(notify);
    g_fakes.notifier = std::move(notifier);
}
void SetSaveFileHook(TSaveFileHook hook) {
    OnRestore(&Restore);
    g_fakes.saveFile = std::move(hook);
}
void SetTextHook(TTextHook hook) {
    OnRestore(&Restore);
    g_fakes.text = std::move(hook);
}
void SetChoiceHook(TChoiceHook hook) {
    OnRestore(&Restore);
    g_fakes.choice = std::move(hook);
}

}  // namespace testing
}  // namespace win
