// The window as a Windows screen reader reads it, through oleacc under
// Wine: in this process, from another apartment of it through oleacc's
// proxy and stub, and from a second process (msaa_reader.exe), which is
// how a screen reader meets it. Wine 8 brings no text result across
// processes (a name arrives empty, with S_OK), so texts are read across
// apartments, everything else across processes too. The same things the Linux test reads
// through AT-SPI (tests/test_screen_reader.py): the grid as a list of 254
// named items with the double-click as their action, the progress bar, the
// status bar's labelled values, the focus following the keys.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "window_fixture.h"
// The system's headers after ours (their macros would spell our names).
#include "platform/ui/win32/accessible.h"

using namespace sodrel_test;

namespace {

// A control's accessible object, as AccessibleObjectFromWindow gives it.
struct TClient {
    IAccessible* a = nullptr;
    explicit TClient(win::HWND window) {
        static const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        (void)com;
        AccessibleObjectFromWindow(reinterpret_cast<HWND>(window), static_cast<DWORD>(OBJID_CLIENT),
                                   win::kIIDAccessible, reinterpret_cast<void**>(&a));
    }
    ~TClient() {
        if (a) a->Release();
    }
    TClient(const TClient&) = delete;
    TClient& operator=(const TClient&) = delete;

    static VARIANT Id(long child) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = child;
        return v;
    }
    std::string Text(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*), long child) const {
        BSTR text = nullptr;
        std::string out;
        if (SUCCEEDED((a->*get)(Id(child), &text)) && text) {
            out = win::Utf8(std::wstring(text, SysStringLen(text)));
            SysFreeString(text);
        }
        return out;
    }
    std::string Name(long child) const { return Text(&IAccessible::get_accName, child); }
    std::string Value(long child) const { return Text(&IAccessible::get_accValue, child); }
    std::string Action(long child) const { return Text(&IAccessible::get_accDefaultAction, child); }
    std::string Description(long child) const { return Text(&IAccessible::get_accDescription, child); }
    long Number(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*), long child) const {
        VARIANT v;
        VariantInit(&v);
        return SUCCEEDED((a->*get)(Id(child), &v)) && v.vt == VT_I4 ? v.lVal : -1;
    }
    long Role(long child) const { return Number(&IAccessible::get_accRole, child); }
    long State(long child) const { return Number(&IAccessible::get_accState, child); }
    long Count() const {
        long n = -1;
        a->get_accChildCount(&n);
        return n;
    }
    long Focus() const {
        VARIANT v;
        VariantInit(&v);
        a->get_accFocus(&v);
        return v.vt == VT_I4 ? v.lVal : -1;
    }
    long Navigate(long from, long direction) const {
        VARIANT to;
        VariantInit(&to);
        a->accNavigate(direction, Id(from), &to);
        return to.vt == VT_I4 ? to.lVal : -1;
    }
    RECT Location(long child) const {
        long x = 0, y = 0, w = 0, h = 0;
        a->accLocation(&x, &y, &w, &h, Id(child));
        return RECT{x, y, x + w, y + h};
    }
    long HitTest(POINT p) const {
        VARIANT at;
        VariantInit(&at);
        a->accHitTest(p.x, p.y, &at);
        return at.vt == VT_I4 ? at.lVal : -1;
    }
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The focus events this process hears, while a test listens.
std::vector<std::pair<long, long>>* g_focusEvents = nullptr;
void CALLBACK FocusEvent(HWINEVENTHOOK, DWORD, HWND, LONG object, LONG child, DWORD, DWORD) {
    if (g_focusEvents) g_focusEvents->push_back({object, child});
}

class Accessible : public Sweep {
protected:
    win::HWND Control(const char* name) { return win::TProbe::Handle(*form, name); }

    // Reads texts of `window`'s object from another apartment of this
    // process (a thread of its own), through oleacc's proxy and stub: the
    // texts a screen reader's process gets on Windows. (Under Wine the
    // texts do not come across processes: see ReadFromAnotherProcess.)
    std::vector<std::string> TextsFromAnotherApartment(win::HWND window,
                                                       const std::vector<std::pair<char, long>>& what) {
        TClient client(window);
        IStream* stream = nullptr;
        if (!client.a || FAILED(CoMarshalInterThreadInterfaceInStream(win::kIIDAccessible, client.a, &stream)))
            return {"not marshalled"};
        std::vector<std::string> texts;
        std::atomic<bool> done{false};
        std::thread reader([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            IAccessible* a = nullptr;
            if (SUCCEEDED(CoGetInterfaceAndReleaseStream(stream, win::kIIDAccessible, reinterpret_cast<void**>(&a)))) {
                for (const auto& [kind, child] : what) {
                    BSTR text = nullptr;
                    const HRESULT hr = kind == 'n'   ? a->get_accName(TClient::Id(child), &text)
                                       : kind == 'v' ? a->get_accValue(TClient::Id(child), &text)
                                       : kind == 'd' ? a->get_accDescription(TClient::Id(child), &text)
                                                     : a->get_accDefaultAction(TClient::Id(child), &text);
                    texts.push_back(SUCCEEDED(hr) && text ? win::Utf8(std::wstring(text, SysStringLen(text))) : "");
                    if (text) SysFreeString(text);
                }
                a->Release();
            }
            CoUninitialize();
            done = true;
        });
        // The object's own apartment serves the calls from its message loop.
        PumpUntil([&] { return done.load(); }, 30000);
        reader.join();
        return texts;
    }

    // Runs msaa_reader.exe, beside this program, on `window` with `what`,
    // running this thread's message loop until it ends (its calls arrive
    // through it); its lines.
    // With `during`: run once the reader holds the object (its "hold:NAME"
    // has set NAME-held), after which the reader goes on (NAME-go).
    std::vector<std::string> ReadFromAnotherProcess(win::HWND window, const std::vector<std::string>& what,
                                                    const std::function<void()>& during = {},
                                                    const std::wstring& events = L"") {
        HANDLE held = events.empty() ? nullptr : CreateEventW(nullptr, TRUE, FALSE, (events + L"-held").c_str());
        HANDLE go = events.empty() ? nullptr : CreateEventW(nullptr, TRUE, FALSE, (events + L"-go").c_str());
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring reader(self);
        reader = reader.substr(0, reader.find_last_of(L"\\/") + 1) + L"msaa_reader.exe";
        std::wstring line = L"\"" + reader + L"\" " + std::to_wstring(window);
        for (const std::string& w : what) line += L" " + std::wstring(w.begin(), w.end());
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 20)) return {"no pipe"};
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdOutput = writeEnd;
        start.hStdError = writeEnd;
        PROCESS_INFORMATION process{};
        const BOOL started =
            CreateProcessW(reader.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process);
        CloseHandle(writeEnd);
        if (!started) {
            CloseHandle(readEnd);
            return {"not started"};
        }
        const DWORD began = GetTickCount();
        while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0) {
            win::ProcessMessages();
            if (held && during && WaitForSingleObject(held, 0) == WAIT_OBJECT_0) {
                during();
                SetEvent(go);
                CloseHandle(held);
                held = nullptr;
            }
            if (GetTickCount() - began > 30000) {
                TerminateProcess(process.hProcess, 1);
                break;
            }
        }
        std::string out;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got) out.append(buffer, got);
        CloseHandle(readEnd);
        if (held) CloseHandle(held);
        if (go) CloseHandle(go);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
        return lines;
    }
};

TEST_F(Accessible, TheGridIsAListOfNamedItemsInThisProcessAndFromAnother) {
    auto& f = Open();
    Press(f, lab::kLabPrefix);
    ASSERT_TRUE(Settle(f));
    PumpUntil([] { return false; }, 400);  // the screen readers' batch
    TClient grid(Control("pnl"));
    ASSERT_TRUE(grid.a) << "no accessible object for the grid";
    EXPECT_EQ(grid.Role(CHILDID_SELF), ROLE_SYSTEM_LIST);
    EXPECT_EQ(grid.Name(CHILDID_SELF), "主机");
    EXPECT_EQ(grid.Count(), 254);
    EXPECT_EQ(grid.Role(17), ROLE_SYSTEM_LISTITEM);
    EXPECT_EQ(grid.Name(17).rfind("192.0.2.17 已应答Ping ", 0), 0u) << grid.Name(17);
    EXPECT_EQ(grid.Name(4), "192.0.2.4 无应答");
    EXPECT_EQ(grid.Action(19), "双击");
    EXPECT_EQ(grid.State(1) & (STATE_SYSTEM_SELECTED | STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE),
              STATE_SYSTEM_SELECTED | STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE)
        << "the current tile is selected";
    EXPECT_EQ(grid.State(2) & STATE_SYSTEM_SELECTED, 0);

    // Where each item is, at the window's DPI; and which item is where.
    RECT tile20;
    GetWindowRect(reinterpret_cast<HWND>(win::TProbe::Handle(*f.Tile(20))), &tile20);
    EXPECT_TRUE(SameRect(grid.Location(20), tile20));
    EXPECT_EQ(grid.HitTest(POINT{(tile20.left + tile20.right) / 2, (tile20.top + tile20.bottom) / 2}), 20);
    // Around the grid as the keys go.
    EXPECT_EQ(grid.Navigate(1, NAVDIR_DOWN), 17);
    EXPECT_EQ(grid.Navigate(17, NAVDIR_RIGHT), 18);
    EXPECT_EQ(grid.Navigate(1, NAVDIR_PREVIOUS), -1);
    EXPECT_EQ(grid.Navigate(CHILDID_SELF, NAVDIR_LASTCHILD), 254);

    // The same through oleacc's proxy and stub, as a screen reader's
    // process reads: the texts from another apartment, the rest from a
    // second process.
    EXPECT_EQ(TextsFromAnotherApartment(Control("pnl"), {{'n', 17}, {'n', 4}, {'a', 19}}),
              (std::vector<std::string>{grid.Name(17), "192.0.2.4 无应答", "双击"}));
    const auto lines = ReadFromAnotherProcess(Control("pnl"), {"role:0", "count", "role:4", "state:2", "do:19"});
    EXPECT_EQ(lines, (std::vector<std::string>{"role 0 " + std::to_string(ROLE_SYSTEM_LIST), "count 254",
                                               "role 4 " + std::to_string(ROLE_SYSTEM_LISTITEM),
                                               "state 2 " + std::to_string(grid.State(2)), "did 19 00000000"}));
    // The default action is the double-click's: the console ping of that host.
    ASSERT_TRUE(PumpUntil([&] { return !launched.empty(); }, 2000));
    EXPECT_EQ(launched, std::vector<std::string>{"192.0.2.19"});
}

TEST_F(Accessible, TheFocusedItemFollowsTheKeys) {
    auto& f = Open();
    TClient grid(Control("pnl"));
    ASSERT_TRUE(grid.a);
    std::vector<std::pair<long, long>> told;  // focus events: object, child
    g_focusEvents = &told;
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, &FocusEvent,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    const struct {
        win::TKey key;
        long focused;
    } steps[] = {{win::TKey::Right, 2}, {win::TKey::Down, 18}, {win::TKey::End, 254}, {win::TKey::Home, 1}};
    for (const auto& step : steps) {
        win::TProbe::PressKey(f, "pnl", step.key);
        PumpUntil([] { return false; }, 100);
        EXPECT_EQ(grid.Focus(), step.focused);
        EXPECT_NE(grid.State(step.focused) & STATE_SYSTEM_FOCUSED, 0) << step.focused;
        EXPECT_EQ(ReadFromAnotherProcess(Control("pnl"), {"focus"}),
                  std::vector<std::string>{"focus " + std::to_string(step.focused)});
    }
    if (hook) {
        UnhookWinEvent(hook);
        g_focusEvents = nullptr;
        // Screen readers hear each move as the focus of a child of the grid.
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), (std::pair<long, long>{OBJID_CLIENT, 1}));
    }
}

// A host's history window as a screen reader meets it: its picture a
// graphic named by what the cursor is on (its summary first) and valued by
// the summary, in this process, across apartments and from another
// process; each step of the cursor told as the name's change.
std::vector<std::pair<long, long>>* g_nameEvents = nullptr;
void CALLBACK NameEvent(HWINEVENTHOOK, DWORD, HWND, LONG object, LONG child, DWORD, DWORD) {
    if (g_nameEvents) g_nameEvents->push_back({object, child});
}

TEST_F(Accessible, AHostsHistoryIsAGraphicNamedByItsSummaryThenByTheSweepUnderTheCursor) {
    auto& f = Open();
    Press(f, lab::kLabPrefix);
    ASSERT_TRUE(Settle(f));
    win::testing::SetMenuHook([](const std::vector<std::string>& captions) {
        const auto it = std::find(captions.begin(), captions.end(), "历史…");
        return it == captions.end() ? -1 : static_cast<int>(it - captions.begin());
    });
    win::TProbe::RightClick(*f.Tile(17));
    win::TPictureWindow* window = f.TileMenu().HistoryWindow(lab::kLabPrefix + ".17");
    ASSERT_NE(window, nullptr);
    const win::HWND picture = win::TProbe::Handle(*window);
    TClient reader(picture);
    ASSERT_TRUE(reader.a) << "no accessible object for the picture";
    const std::string summary = lab::kLabPrefix + ".17 近24小时的扫描: 1 次中 1 次应答, 23 小时未扫描";
    EXPECT_EQ(reader.Role(CHILDID_SELF), ROLE_SYSTEM_GRAPHIC);
    EXPECT_EQ(reader.Name(CHILDID_SELF), summary);
    EXPECT_EQ(reader.Value(CHILDID_SELF), summary);
    EXPECT_NE(reader.State(CHILDID_SELF) & STATE_SYSTEM_FOCUSED, 0) << "the picture has the focus";

    std::vector<std::pair<long, long>> told;
    g_nameEvents = &told;
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, &NameEvent,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    win::TProbe::PressKey(*window, win::TKey::Right);
    PumpUntil([] { return false; }, 100);
    const std::string sweep = reader.Name(CHILDID_SELF);
    EXPECT_NE(sweep.find(" 已应答Ping (第 1 次, 共 1 次)"), std::string::npos) << sweep;
    EXPECT_EQ(TextsFromAnotherApartment(picture, {{'n', CHILDID_SELF}, {'v', CHILDID_SELF}}),
              (std::vector<std::string>{sweep, summary}));
    EXPECT_EQ(ReadFromAnotherProcess(picture, {"role:0", "state:0"}),
              (std::vector<std::string>{"role 0 " + std::to_string(ROLE_SYSTEM_GRAPHIC),
                                        "state 0 " + std::to_string(reader.State(CHILDID_SELF))}));
    if (hook) {
        UnhookWinEvent(hook);
        g_nameEvents = nullptr;
        ASSERT_FALSE(told.empty()) << "the move was not told";
        EXPECT_EQ(told.back(), (std::pair<long, long>{OBJID_CLIENT, CHILDID_SELF}));
    }
}

// The host list as a screen reader meets it: a list named by the window's
// caption, a row an item named by its address and described by its other
// cells under their headers, the focused row following the keys; the same
// across apartments and from another process.
TEST_F(Accessible, TheHostListIsAListOfRowsNamedByAddressAndDescribedByTheirCells) {
    auto& f = Open();
    Press(f, lab::kLabPrefix);
    ASSERT_TRUE(Settle(f));
    win::TProbe::PressKey(f, "pnl", win::TKey::List);
    win::TListWindow* list = f.TileMenu().HostListWindow();
    ASSERT_NE(list, nullptr);
    const win::HWND table = win::TProbe::Handle(*list);
    TClient reader(table);
    ASSERT_TRUE(reader.a) << "no accessible object for the table";
    EXPECT_EQ(reader.Role(CHILDID_SELF), ROLE_SYSTEM_LIST);
    EXPECT_EQ(reader.Name(CHILDID_SELF), "主机列表 - " + lab::kLabPrefix + ".0/24");
    EXPECT_EQ(reader.Description(CHILDID_SELF).rfind("地址, 状态, 往返时间, 名称, ", 0), 0u)
        << reader.Description(CHILDID_SELF);
    EXPECT_EQ(reader.Count(), 254);
    EXPECT_EQ(reader.Role(17), ROLE_SYSTEM_LISTITEM);
    EXPECT_EQ(reader.Name(17), lab::kLabPrefix + ".17");
    const std::string answered = reader.Description(17);
    EXPECT_EQ(answered.rfind("状态: 已应答Ping, 往返时间: ", 0), 0u) << answered;
    EXPECT_EQ(reader.Description(4).rfind("状态: 无应答", 0), 0u) << reader.Description(4);

    win::TProbe::PressKey(*list, 4, win::TKey::Down);
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(reader.Focus(), 6);
    EXPECT_NE(reader.State(6) & STATE_SYSTEM_FOCUSED, 0);
    EXPECT_EQ(TextsFromAnotherApartment(table, {{'n', 17}, {'d', 17}}),
              (std::vector<std::string>{lab::kLabPrefix + ".17", answered}));
    EXPECT_EQ(ReadFromAnotherProcess(table, {"role:0", "count", "role:17", "focus"}),
              (std::vector<std::string>{"role 0 " + std::to_string(ROLE_SYSTEM_LIST), "count 254",
                                        "role 17 " + std::to_string(ROLE_SYSTEM_LISTITEM), "focus 6"}));
}

TEST_F(Accessible, TheProgressBarAndTheStatusValues) {
    auto& f = Open();
    Press(f, lab::kLabPrefix);
    ASSERT_TRUE(Settle(f));
    TClient bar(Control("TrackBar1"));
    ASSERT_TRUE(bar.a);
    EXPECT_EQ(bar.Role(CHILDID_SELF), ROLE_SYSTEM_PROGRESSBAR);
    EXPECT_EQ(bar.Name(CHILDID_SELF), "扫描进度");
    EXPECT_EQ(bar.Value(CHILDID_SELF), "254");
    TClient status(Control("StatusBar1"));
    ASSERT_TRUE(status.a);
    EXPECT_EQ(status.Role(CHILDID_SELF), ROLE_SYSTEM_STATUSBAR);
    ASSERT_EQ(status.Count(), 4);
    EXPECT_EQ(status.Name(1), "在线设备: 8");
    EXPECT_EQ(status.Value(1), "8");
    EXPECT_EQ(status.Name(2), "耗时(ms): " + f.StatusBar1->Text(3));
    EXPECT_EQ(status.Name(3), "本机IP: 127.0.0.1");
    EXPECT_EQ(status.Role(1), ROLE_SYSTEM_STATICTEXT);
    EXPECT_EQ(TextsFromAnotherApartment(Control("TrackBar1"), {{'n', 0}, {'v', 0}}),
              (std::vector<std::string>{"扫描进度", "254"}));
    EXPECT_EQ(TextsFromAnotherApartment(Control("StatusBar1"), {{'n', 1}}), std::vector<std::string>{"在线设备: 8"});
    EXPECT_EQ(ReadFromAnotherProcess(Control("TrackBar1"), {"role:0", "state:0"}),
              (std::vector<std::string>{"role 0 " + std::to_string(ROLE_SYSTEM_PROGRESSBAR),
                                        "state 0 " + std::to_string(bar.State(CHILDID_SELF))}));
}

// Every object handed out is released; one a client still holds when the
// window goes is cut off, and answers nothing from then on.
TEST_F(Accessible, ObjectsOutlivingTheWindowAreCutOffAndReleased) {
    Open();
    EXPECT_EQ(win::LiveAccessibleObjects(), 0) << "none before a client asks";
    IAccessible* held = nullptr;
    {
        TClient grid(Control("pnl"));
        ASSERT_TRUE(grid.a);
        held = grid.a;
        held->AddRef();
        TClient bar(Control("TrackBar1"));
        ASSERT_TRUE(bar.a);
    }
    EXPECT_EQ(ReadFromAnotherProcess(Control("pnl"), {"count"}), std::vector<std::string>{"count 254"});
    EXPECT_EQ(win::LiveAccessibleObjects(), 2) << "the grid's and the bar's, held by their controls";
    form.reset();
    long count = 0;
    EXPECT_EQ(held->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
    VARIANT self = TClient::Id(CHILDID_SELF);
    BSTR name = nullptr;
    EXPECT_EQ(held->get_accName(self, &name), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(held->accDoDefaultAction(TClient::Id(3)), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(held->Release(), 0u);
    EXPECT_EQ(win::LiveAccessibleObjects(), 0) << "every object released";
}

// What a client asks of the grid that is not one of its children, or gives
// nowhere to put the answer, is refused; what it may ask is answered.
TEST_F(Accessible, TheGridRefusesWhatIsNotOneOfItsChildren) {
    auto& f = Open();
    TClient grid(Control("pnl"));
    ASSERT_TRUE(grid.a);
    IAccessible* a = grid.a;
    VARIANT wrongKind;
    VariantInit(&wrongKind);
    wrongKind.vt = VT_R8;
    wrongKind.dblVal = 3.0;
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = nullptr;
    const struct {
        const char* what;
        VARIANT id;
    } strangers[] = {{"255", TClient::Id(255)},
                     {"-1", TClient::Id(-1)},
                     {"a large one", TClient::Id(1 << 30)},
                     {"a number of another type", wrongKind},
                     {"a text", text}};
    for (const auto& s : strangers) {
        SCOPED_TRACE(s.what);
        BSTR out = nullptr;
        VARIANT v;
        VariantInit(&v);
        long x, y, w, h;
        IDispatch* child = nullptr;
        EXPECT_EQ(a->get_accName(s.id, &out), E_INVALIDARG);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(a->get_accValue(s.id, &out), E_INVALIDARG);
        EXPECT_EQ(a->get_accRole(s.id, &v), E_INVALIDARG);
        EXPECT_EQ(v.vt, VT_EMPTY);
        EXPECT_EQ(a->get_accState(s.id, &v), E_INVALIDARG);
        EXPECT_EQ(a->get_accChild(s.id, &child), E_INVALIDARG);
        EXPECT_EQ(child, nullptr);
        EXPECT_EQ(a->accLocation(&x, &y, &w, &h, s.id), E_INVALIDARG);
        EXPECT_EQ(a->accNavigate(NAVDIR_NEXT, s.id, &v), E_INVALIDARG);
        EXPECT_EQ(a->accSelect(SELFLAG_TAKEFOCUS, s.id), E_INVALIDARG);
        EXPECT_EQ(a->accDoDefaultAction(s.id), E_INVALIDARG);
    }
    EXPECT_TRUE(launched.empty()) << "no stranger's default action ran";

    // Nowhere to put the answer.
    const VARIANT self = TClient::Id(CHILDID_SELF);
    long n = 0;
    EXPECT_EQ(a->get_accChildCount(nullptr), E_POINTER);
    EXPECT_EQ(a->get_accName(self, nullptr), E_POINTER);
    EXPECT_EQ(a->get_accRole(self, nullptr), E_POINTER);
    EXPECT_EQ(a->get_accFocus(nullptr), E_POINTER);
    EXPECT_EQ(a->get_accParent(nullptr), E_POINTER);
    EXPECT_EQ(a->accNavigate(NAVDIR_FIRSTCHILD, self, nullptr), E_POINTER);
    EXPECT_EQ(a->accHitTest(0, 0, nullptr), E_POINTER);
    EXPECT_EQ(a->accLocation(nullptr, &n, &n, &n, self), E_POINTER);

    // No text: S_FALSE, and no string to free.
    for (auto get :
         {&IAccessible::get_accDescription, &IAccessible::get_accHelp, &IAccessible::get_accKeyboardShortcut}) {
        BSTR out = reinterpret_cast<BSTR>(&n);  // anything but null
        EXPECT_EQ((a->*get)(self, &out), S_FALSE);
        EXPECT_EQ(out, nullptr);
    }

    // Its parent is the system's object for the grid's window.
    IDispatch* parent = nullptr;
    ASSERT_EQ(a->get_accParent(&parent), S_OK);
    ASSERT_NE(parent, nullptr);
    IAccessible* window = nullptr;
    EXPECT_EQ(parent->QueryInterface(win::kIIDAccessible, reinterpret_cast<void**>(&window)), S_OK);
    if (window) window->Release();
    parent->Release();

    // Selecting a child with the focus makes it the current tile, focused.
    EXPECT_EQ(a->accSelect(SELFLAG_TAKEFOCUS, TClient::Id(37)), S_OK);
    EXPECT_EQ(grid.Focus(), 37);
    EXPECT_EQ(f.pnl->Current(), f.Tile(37));
    EXPECT_EQ(a->accSelect(SELFLAG_TAKEFOCUS, self), S_FALSE) << "the grid itself is no item to select";
}

// A screen reader in another process that holds the grid's object when the
// window goes is cut off: its next call fails, and the object is released
// once it lets go.
TEST_F(Accessible, AReaderInAnotherProcessIsCutOffWhenTheWindowGoes) {
    Open();
    const win::HWND grid = Control("pnl");
    const std::wstring events = L"sodrel-cut-" + std::to_wstring(GetCurrentProcessId());
    const std::vector<std::string> read = ReadFromAnotherProcess(
        grid, {"count", "hold:sodrel-cut-" + std::to_string(GetCurrentProcessId()), "count"}, [this] { form.reset(); },
        events);
    // Cut off by the object itself, or by COM, which under Wine tears the
    // object's stub down with its window.
    std::set<std::string> cut;
    for (HRESULT hr : {CO_E_OBJNOTCONNECTED, RPC_E_DISCONNECTED, HRESULT_FROM_WIN32(RPC_S_UNKNOWN_IF)}) {
        char line[32];
        std::snprintf(line, sizeof line, "count error %08lx", static_cast<unsigned long>(hr));
        cut.insert(line);
    }
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], "count 254");
    EXPECT_TRUE(cut.count(read[1])) << read[1];
    PumpUntil([] { return win::LiveAccessibleObjects() == 0; }, 5000);
    EXPECT_EQ(win::LiveAccessibleObjects(), 0) << "every object released";
}

}  // namespace
