// What a control of ours tells a Windows screen reader: its own
// IAccessible (Microsoft Active Accessibility), handed out from its window's
// WM_GETOBJECT, which the system's UI Automation proxy reads too.
//
// A control describes itself and its children (child 0 is itself, 1 to
// ChildCount() its items) through a TAccessibleModel; the COM object reads
// the model on every call, on the UI thread (the thread is a COM
// single-threaded apartment, so calls from a screen reader's process arrive
// through its message loop). When the control goes, Disconnect cuts the
// object off: every call from then on answers CO_E_OBJNOTCONNECTED, and
// the object itself lives on only while a client still holds it.
#pragma once

#include <string>

#include "platform/ui/win32/win32.h"

// clang-format off
#include <oleacc.h>
// clang-format on

namespace win {

// IAccessible's interface id, spelled out: mingw-w64's import library
// declares IID_IAccessible as a data import of oleacc, and its address
// taken without dllimport is not the GUID (every query would answer
// E_NOINTERFACE).
inline constexpr GUID kIIDAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

class TAccessibleModel {
public:
    virtual ~TAccessibleModel() = default;
    virtual ::HWND Window() const = 0;
    virtual long ChildCount() const { return 0; }
    virtual std::wstring Name(long child) const = 0;
    virtual std::wstring Value(long /*child*/) const { return {}; }  // empty: it has none
    virtual std::wstring Description(long /*child*/) const { return {}; }
    virtual long Role(long child) const = 0;
    virtual long State(long child) const = 0;
    virtual std::wstring DefaultAction(long /*child*/) const { return {}; }  // empty: none
    // Does it, later, from the message loop; false where there is none.
    virtual bool DoDefaultAction(long /*child*/) { return false; }
    // Where a child is on the screen, in physical pixels.
    virtual bool Location(long child, RECT& screen) const;
    // The child with the keyboard focus (0: itself), or -1 for none.
    virtual long Focus() const { return -1; }
    virtual long Selection() const { return -1; }
    virtual bool Select(long /*child*/, long /*flags*/) { return false; }
    // The child `direction` (NAVDIR_*) of `from`, or -1 for none.
    virtual long Navigate(long /*from*/, long /*direction*/) const { return -1; }
    // The child at a screen point (0: itself, no child there).
    virtual long ChildAt(POINT /*screen*/) const { return 0; }
};

// The control's side of its accessible object: created on the first
// question, answered to every WM_GETOBJECT for the client area, cut off
// when the control goes.
class TAccessibleServer {
public:
    explicit TAccessibleServer(TAccessibleModel* model) : model_(model) {}
    ~TAccessibleServer();  // disconnects
    TAccessibleServer(const TAccessibleServer&) = delete;
    TAccessibleServer& operator=(const TAccessibleServer&) = delete;

    // WM_GETOBJECT: true, with the result, for the client area's object.
    bool Answer(WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Tells screen readers of an event on a child (0: the control).
    void Tell(DWORD event, long child) const;

private:
    TAccessibleModel* model_;
    class TObject;
    TObject* object_ = nullptr;  // one reference ours, until disconnected
};

// Accessible objects alive in this process (held by a control or a client).
long LiveAccessibleObjects();

}  // namespace win
