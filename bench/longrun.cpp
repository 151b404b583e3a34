// Long-run benchmark: a repeat that runs for hours, as thousands of sweeps
// back to back, each started by the repeat itself (the tick count moved on
// by its interval once the last sweep and its names are done). On loopback,
// where every host answers and is named (10000 sweeps: a repeat every 10 s
// for 28 hours), then on the lab segment with hosts that come and go
// between sweeps (tests/labhosts.py), so that every sweep has changes to
// mark and to notify (1000). Prints what the process holds after sweeps 1,
// 10, 100, 1000, 3000 and 10000: resident memory, open descriptors
// (Windows: handles), threads, the heap in use and malloc's arenas (Linux),
// and on Windows its GDI and USER objects. Figures, not pass/fail. Run
// inside the private test network:
//   ./build.sh bench                     (Linux, then the Windows build under Wine)
//   sodrel_longrun [SWEEPS [LAB_SWEEPS]]   (10000 on loopback, 1000 on the lab)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lab.h"
#include "platform/testing/testing.h"
#include "platform/ui/application.h"
#include "platform/ui/shell.h"
#include "unit1.h"

// The system's own, after ours: its macros would spell some of our names.
#ifndef _WIN32
#include <malloc.h>
#endif
#ifdef _WIN32
#include <windows.h>
// clang-format off
#include <psapi.h>
#include <tlhelp32.h>
// clang-format on
#endif

namespace {

struct TFigures {
    long ResidentKiB = 0;
    long Descriptors = 0;  // Windows: handles
    long Threads = 0;
    long Gdi = -1, User = -1;  // Windows only, as GetGuiResources tells them
    long Windows = -1;         // Windows only: the process's windows, counted
    long HeapKiB = -1;         // Linux only: what the program holds of its heap (malloc's count)
    long ArenasKiB = -1;       // Linux only: what malloc's arenas have from the system
};

TFigures Measure() {
    TFigures f;
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory))
        f.ResidentKiB = static_cast<long>(memory.WorkingSetSize / 1024);
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles)) f.Descriptors = static_cast<long>(handles);
    if (HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0); snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
            f.Threads += entry.th32OwnerProcessID == GetCurrentProcessId();
        CloseHandle(snapshot);
    }
    f.Gdi = static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
    f.User = static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
    // Wine answers 0 for the two above (a stub): its windows, counted here,
    // are the USER objects it does track.
    struct TCount {
        static BOOL CALLBACK Window(HWND w, LPARAM n) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid != GetCurrentProcessId()) return TRUE;
            ++*reinterpret_cast<long*>(n);
            EnumChildWindows(w, &Child, n);
            return TRUE;
        }
        static BOOL CALLBACK Child(HWND, LPARAM n) {
            ++*reinterpret_cast<long*>(n);
            return TRUE;
        }
    };
    f.Windows = 0;
    EnumWindows(&TCount::Window, reinterpret_cast<LPARAM>(&f.Windows));
#else
    f.ResidentKiB = lab::ResidentKiB();
    // Resident memory also counts what the allocator keeps for reuse;
    // the bytes allocated and not freed are what a leak would grow. malloc
    // counts the free chunks of its fast bins as allocated: they are not.
    const struct mallinfo2 heap = mallinfo2();
    f.HeapKiB = static_cast<long>((heap.uordblks - heap.fsmblks) / 1024);
    f.ArenasKiB = static_cast<long>(heap.arena / 1024);
    f.Descriptors = lab::OpenDescriptorCount();
    f.Threads = lab::ThreadCount();
#endif
    return f;
}

// The window, counting its completed sweeps.
class TLongRunForm : public TfrmSodrel {
public:
    int Completed = 0;

protected:
    void Dispatch(win::TMessage& msg) override {
        TfrmSodrel::Dispatch(msg);
        if (msg.Msg == SHOWDONE) ++Completed;
    }
};

// Runs the event loop until `done`, or `ms` pass; false on the time-out.
template <class Pred>
bool PumpUntil(Pred done, win::DWORD ms) {
    const win::DWORD start = win::GetTickCount();
    while (!done()) {
        if (win::GetTickCount() - start > ms) return false;
        win::ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Until the last sweep and its names are done: no thread of the window's runs.
bool Quiet(TLongRunForm& form) {
    return PumpUntil(
        [&] {
            return form.Btnping->Enabled() && form.Threads()->Count() == 0 &&
                   form.NameLookups().Threads()->Count() == 0;
        },
        60000);
}

// The figures once the threads that just ended have left the system's
// count too: the same three readings in a row (2 s at most).
TFigures Settled() {
    TFigures last = Measure();
    for (int same = 0, tries = 0; same < 3 && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const TFigures now = Measure();
        same = now.Threads == last.Threads && now.Descriptors == last.Descriptors ? same + 1 : 0;
        last = now;
    }
    return last;
}

void Print(const char* what, const TFigures& f) {
    std::printf("| %s | %.1f MiB | %ld | %ld |", what, f.ResidentKiB / 1024.0, f.Descriptors, f.Threads);
#ifdef _WIN32
    std::printf(" %ld | %ld | %ld |", f.Gdi, f.User, f.Windows);
#else
    std::printf(" %ld KiB | %ld KiB |", f.HeapKiB, f.ArenasKiB);
#endif
    std::printf("\n");
}

// `sweeps` sweeps of `prefix`, each started by the repeat; `between` runs
// before each. Prints the figures as each sample is reached, so a run cut
// short still shows how far it got, then the time a sweep took.
bool Run(const char* name, const std::string& prefix, int sweeps, const std::function<void(int)>& between) {
    TLongRunForm form;
    form.Show();
    form.edtIp->SetText(prefix);
    between(0);
    form.SetRepeat(10000);
    std::printf("\n%s, %d sweeps\n\n", name, sweeps);
#ifdef _WIN32
    std::printf(
        "| after | working set | handles | threads | GDI objects | USER objects | windows |\n"
        "|---|---|---|---|---|---|---|\n");
#else
    std::printf(
        "| after | resident memory | open descriptors | threads | heap in use | malloc's arenas |\n"
        "|---|---|---|---|---|---|\n");
#endif
    std::fflush(stdout);
    // The figures after sweeps 1, 10, 100, 1000, 3000 and 10000 (as far as
    // the run goes), and after the last: a leak grows with the sweeps, a
    // cache fills and stops.
    const win::DWORD start = win::GetTickCount();
    win::DWORD moved = 0;  // by the tick seam, not by time
    for (int i = 1; i <= sweeps; ++i) {
        if (!PumpUntil([&] { return form.Completed == i; }, 60000) || !Quiet(form)) {
            std::fprintf(stderr, "%s: sweep %d did not complete\n", name, i);
            return false;
        }
        if (form.RepeatInterval() == 0) {
            std::fprintf(stderr, "%s: the repeat ended after sweep %d\n", name, i);
            return false;
        }
        bool sample = i == sweeps || i == 3000;
        for (int p = 1; p < sweeps; p *= 10) sample = sample || i == p;
        if (sample) {
            Print(("sweep " + std::to_string(i)).c_str(), Settled());
            std::fflush(stdout);
        }
        if (i == sweeps) break;
        between(i);
        // The repeat's interval passes at once.
        win::testing::SetTickCount(win::GetTickCount() + 10000);
        moved += 10000;
    }
    const double seconds = (win::GetTickCount() - start - moved) / 1000.0;
    std::printf("\n%d sweeps in %.0f s (%.0f ms a sweep, names included)\n", sweeps, seconds, seconds * 1000 / sweeps);
    std::fflush(stdout);
    form.SetRepeat(0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int sweeps = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10000;
    const int labSweeps = argc > 2 ? std::max(2, std::atoi(argv[2])) : std::min(sweeps, 1000);
    if (std::string why = lab::WhyNotPrivateNet(); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 2;
    }
    win::TApplication app(argc, argv);
    win::testing::TScopedFakes fakes;
    win::testing::SetBoxHook([](win::TBoxKind, const std::string& caption, const std::string& text) {
        std::fprintf(stderr, "box: %s: %s\n", caption.c_str(), text.c_str());
        return 1;  // OK
    });
#ifdef _WIN32
    // Wine's Winsock reports no refused port, so every name question to a
    // host with no responder waits out its time (a second a host): the
    // hosts' own responders are not asked here, names come from the
    // resolver alone. On Linux they are asked for real.
    win::testing::SetDatagramExchange(
        [](const std::string&, win::WORD, const std::vector<std::uint8_t>&) { return std::nullopt; });
#endif
    std::printf(
        "Sodrel long-run benchmark: a repeat of %d sweeps on loopback and %d on the lab, each started by the "
        "repeat\n",
        sweeps, labSweeps);
    bool ok = Run("loopback (127.0.0, all answer)", "127.0.0", sweeps, [](int) {});
    // Every sweep of the lab: one host comes, another goes (hosts 4 to 11 in
    // turn), so every sweep has changes to mark and to notify.
    ok = ok && Run("lab (192.0.2, hosts come and go)", lab::kLabPrefix, labSweeps, [](int i) {
             const int came = 4 + i % 8, went = 4 + (i + 7) % 8;
             if (!lab::SwitchLabHost(came, true).empty() || !lab::SwitchLabHost(went, false).empty())
                 std::fprintf(stderr, "the lab's switch of hosts did not answer\n");
         });
    for (int n = 4; n <= 11; ++n) lab::SwitchLabHost(n, false);
    return ok ? 0 : 1;
}
