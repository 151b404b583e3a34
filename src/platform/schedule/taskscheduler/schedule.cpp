// Scheduled runs (schedule.h) as tasks of the Task Scheduler (its 2.0 COM
// API): one task of the current user a run, in the "Sodrel" folder, with
// the user's own rights and no password (an interactive token: it runs
// while the user is logged on), a time trigger repeating every few
// minutes, never waking the machine, and never run late for a start missed.
#include "platform/schedule/schedule.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <taskschd.h>
// clang-format on

#include <cstdio>
#include <ctime>
#include <cwchar>

#include "platform/services/win32/utf16.h"

namespace win {

namespace {

constexpr wchar_t kFolder[] = L"\\Sodrel";

// An interface pointer, released at the end of its scope.
template <class T>
class TCom {
public:
    TCom() = default;
    ~TCom() {
        if (p_) p_->Release();
    }
    TCom(const TCom&) = delete;
    TCom& operator=(const TCom&) = delete;
    T* operator->() const { return p_; }
    T** Out() { return &p_; }
    void** OutVoid() { return reinterpret_cast<void**>(&p_); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// A BSTR of `text`, freed at the end of its scope.
class TBstr {
public:
    explicit TBstr(const std::wstring& text) : s_(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    TBstr() = default;
    ~TBstr() { ::SysFreeString(s_); }
    TBstr(const TBstr&) = delete;
    TBstr& operator=(const TBstr&) = delete;
    operator BSTR() const { return s_; }
    BSTR* Out() { return &s_; }

private:
    BSTR s_ = nullptr;
};

// COM on this thread for the scope: the window's thread has it already.
class TApartment {
public:
    TApartment() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~TApartment() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    TApartment(const TApartment&) = delete;
    TApartment& operator=(const TApartment&) = delete;

private:
    HRESULT result_;
};

std::string Fault(const char* what, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    wchar_t* text = nullptr;
    std::string reason;
    if (::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr) &&
        text) {
        reason = Utf8(text);
        ::LocalFree(text);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
            reason.pop_back();
    }
    return std::string("Task Scheduler: ") + what + ": " + (reason.empty() ? code : reason + " (" + code + ")");
}

// The Task Scheduler, connected as this user.
bool Connect(TCom<ITaskService>& service, std::string* why) {
    HRESULT hr =
        ::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService, service.OutVoid());
    if (FAILED(hr)) {
        if (why) *why = Fault("cannot be started", hr);
        return false;
    }
    VARIANT none;
    ::VariantInit(&none);
    hr = service->Connect(none, none, none, none);
    if (FAILED(hr)) {
        if (why) *why = Fault("cannot be reached", hr);
        return false;
    }
    return true;
}

// The folder of our tasks, made where `make` and missing.
bool Folder(ITaskService* service, bool make, TCom<ITaskFolder>& folder, std::string* why) {
    TBstr path(kFolder);
    if (SUCCEEDED(service->GetFolder(path, folder.Out()))) return true;
    if (!make) return false;
    TCom<ITaskFolder> root;
    TBstr rootPath(L"\\");
    HRESULT hr = service->GetFolder(rootPath, root.Out());
    if (SUCCEEDED(hr)) {
        VARIANT none;
        ::VariantInit(&none);
        TBstr name(L"Sodrel");
        hr = root->CreateFolder(name, none, folder.Out());
    }
    if (FAILED(hr) && why) *why = Fault("the folder \\Sodrel", hr);
    return SUCCEEDED(hr);
}

// One argument as CommandLineToArgvW reads it back.
std::string Argument(const std::string& a) {
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
    std::string out = "\"";
    std::size_t slashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    return out + "\"";
}

// Now in local time, as the task's start.
std::wstring StartBoundary() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    wchar_t text[32];
    std::wcsftime(text, 32, L"%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The program the task runs: a console program's window twin where there
// is one beside it, so that no console opens at each run.
std::string Runnable(const std::string& program) {
    const std::size_t dot = program.size() >= 4 ? program.size() - 4 : std::string::npos;
    if (dot == std::string::npos || _wcsicmp(Wide(program.substr(dot)).c_str(), L".com") != 0) return program;
    const std::string twin = program.substr(0, dot) + ".exe";
    const ::DWORD attributes = ::GetFileAttributesW(Wide(twin).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? twin : program;
}

}  // namespace

bool Schedule(const TScheduledRun& run, std::string* why) {
    TApartment apartment;
    TCom<ITaskService> service;
    if (!Connect(service, why)) return false;
    // Each step's fault names the step.
    const char* step = "a new task";
    auto failed = [&](HRESULT hr) {
        if (SUCCEEDED(hr)) return false;
        if (why) *why = Fault(step, hr);
        return true;
    };
    TCom<ITaskDefinition> task;
    if (failed(service->NewTask(0, task.Out()))) return false;

    step = "its description";
    TCom<IRegistrationInfo> info;
    if (failed(task->get_RegistrationInfo(info.Out()))) return false;
    if (failed(info->put_Description(TBstr(Wide(run.Description))))) return false;

    // Never waking the machine, never run late for a start missed, one run
    // at a time, none longer than a few minutes.
    step = "its settings";
    TCom<ITaskSettings> settings;
    if (failed(task->get_Settings(settings.Out()))) return false;
    if (failed(settings->put_WakeToRun(VARIANT_FALSE)) || failed(settings->put_StartWhenAvailable(VARIANT_FALSE)) ||
        failed(settings->put_MultipleInstances(TASK_INSTANCES_IGNORE_NEW)) ||
        failed(settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE)) ||
        failed(settings->put_StopIfGoingOnBatteries(VARIANT_FALSE)) ||
        failed(settings->put_ExecutionTimeLimit(TBstr(L"PT5M"))))
        return false;

    // Every day from now, again every few minutes all day long: a daily
    // trigger repeated, as the Task Scheduler's own window makes one.
    step = "its schedule";
    TCom<ITriggerCollection> triggers;
    TCom<ITrigger> trigger;
    TCom<IDailyTrigger> daily;
    TCom<IRepetitionPattern> repetition;
    if (failed(task->get_Triggers(triggers.Out())) || failed(triggers->Create(TASK_TRIGGER_DAILY, trigger.Out())) ||
        failed(trigger->QueryInterface(IID_IDailyTrigger, daily.OutVoid())) || failed(daily->put_DaysInterval(1)) ||
        failed(trigger->put_StartBoundary(TBstr(StartBoundary()))) ||
        failed(trigger->get_Repetition(repetition.Out())) ||
        failed(repetition->put_Interval(TBstr(L"PT" + std::to_wstring(run.EveryMinutes) + L"M"))) ||
        failed(repetition->put_Duration(TBstr(L"P1D"))))
        return false;

    step = "its program";
    std::string arguments;
    for (const std::string& a : run.Arguments) {
        if (!arguments.empty()) arguments += ' ';
        arguments += Argument(a);
    }
    TCom<IActionCollection> actions;
    TCom<IAction> action;
    TCom<IExecAction> exec;
    if (failed(task->get_Actions(actions.Out())) || failed(actions->Create(TASK_ACTION_EXEC, action.Out())) ||
        failed(action->QueryInterface(IID_IExecAction, exec.OutVoid())) ||
        failed(exec->put_Path(TBstr(Wide(Runnable(run.Program))))) ||
        failed(exec->put_Arguments(TBstr(Wide(arguments)))))
        return false;

    // As the user who registers it, with the user's own rights (the least
    // privilege is a task's default), while the user is logged on: an
    // interactive token needs no password.
    // The folder last: where the task cannot be made, nothing is left.
    TCom<ITaskFolder> folder;
    if (!Folder(service.operator->(), true, folder, why)) return false;
    step = "the task cannot be registered";
    VARIANT none;
    ::VariantInit(&none);
    TCom<IRegisteredTask> registered;
    return !failed(folder->RegisterTaskDefinition(TBstr(Wide(run.Name)), task.operator->(), TASK_CREATE_OR_UPDATE, none,
                                                  none, TASK_LOGON_INTERACTIVE_TOKEN, none, registered.Out()));
}

bool Unschedule(const TScheduledRun& run, std::string* why) {
    TApartment apartment;
    TCom<ITaskService> service;
    TCom<ITaskFolder> folder;
    if (!Connect(service, why)) return false;
    if (!Folder(service.operator->(), false, folder, why)) return true;  // no folder: no task
    TBstr task(Wide(run.Name));
    const HRESULT hr = folder->DeleteTask(task, 0);
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
        if (why) *why = Fault("the task cannot be removed", hr);
        return false;
    }
    return true;
}

std::optional<int> ScheduledEvery(const TScheduledRun& run) {
    TApartment apartment;
    TCom<ITaskService> service;
    TCom<ITaskFolder> folder;
    if (!Connect(service, nullptr) || !Folder(service.operator->(), false, folder, nullptr)) return std::nullopt;
    TCom<IRegisteredTask> task;
    TBstr taskName(Wide(run.Name));
    if (FAILED(folder->GetTask(taskName, task.Out()))) return std::nullopt;
    TCom<ITaskDefinition> definition;
    TCom<ITriggerCollection> triggers;
    TCom<ITrigger> trigger;
    TCom<IRepetitionPattern> repetition;
    TBstr interval;
    if (FAILED(task->get_Definition(definition.Out())) || FAILED(definition->get_Triggers(triggers.Out())) ||
        FAILED(triggers->get_Item(1, trigger.Out())) || FAILED(trigger->get_Repetition(repetition.Out())) ||
        FAILED(repetition->get_Interval(interval.Out())) || !static_cast<BSTR>(interval))
        return std::nullopt;
    // PT<n>M, or PT1H for an hour.
    int minutes = 0, hours = 0;
    const BSTR text = interval;
    if (std::swscanf(text, L"PT%dM", &minutes) == 1 && minutes > 0) return minutes;
    if (std::swscanf(text, L"PT%dH", &hours) == 1 && hours > 0) return hours * 60;
    return std::nullopt;
}

// Every Windows has its Task Scheduler.
std::string ManualLine(const TScheduledRun&) { return {}; }

}  // namespace win
