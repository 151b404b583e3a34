// Reads a window of another process the way a Windows screen reader does:
// through oleacc (AccessibleObjectFromWindow, then IAccessible), and prints
// what it read, one line each, in UTF-8:
//   role <child> <n> | name <child> <text> | value <child> <text>
//   state <child> <n> | count <n> | focus <child> | action <child> <text>
//   did <child> <hresult> | count error <hresult>
// Usage: msaa_reader HWND WHAT... where WHAT is count, focus, role:C,
// name:C, value:C, state:C, action:C, do:C (C a child id, 0 the object
// itself) or hold:NAME (sets the event NAME-held, then waits up to 20 s for
// NAME-go, still holding the object). Used by tests/win32/test_accessible_win32.cpp; it calls into the
// window's process, so that process must run its message loop meanwhile.
#include <windows.h>
// clang-format off
#include <oleacc.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const GUID kIIDAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

std::string Utf8(const wchar_t* text, int n) {
    std::string out(static_cast<std::size_t>(n) * 4 + 1, '\0');
    const int m = WideCharToMultiByte(CP_UTF8, 0, text, n, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(static_cast<std::size_t>(m > 0 ? m : 0));
    return out;
}

VARIANT ChildId(long child) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = child;
    return v;
}

void PrintText(const char* what, long child, HRESULT hr, BSTR text) {
    if (FAILED(hr)) {
        std::printf("%s %ld error %08lx\n", what, child, static_cast<unsigned long>(hr));
        return;
    }
    std::printf("%s %ld %s\n", what, child, text ? Utf8(text, static_cast<int>(SysStringLen(text))).c_str() : "");
    if (text) SysFreeString(text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HWND WHAT...\n", argv[0]);
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(argv[1], nullptr, 10)));
    IAccessible* a = nullptr;
    const HRESULT found = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), kIIDAccessible,
                                                     reinterpret_cast<void**>(&a));
    if (FAILED(found) || !a) {
        std::printf("error %08lx\n", static_cast<unsigned long>(found));
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string what = argv[i];
        const auto colon = what.find(':');
        const std::string verb = what.substr(0, colon);
        const long child = colon == std::string::npos ? 0 : std::atol(what.c_str() + colon + 1);
        const VARIANT id = ChildId(child);
        BSTR text = nullptr;
        VARIANT v;
        VariantInit(&v);
        if (verb == "count") {
            long n = -1;
            const HRESULT hr = a->get_accChildCount(&n);
            if (FAILED(hr))
                std::printf("count error %08lx\n", static_cast<unsigned long>(hr));
            else
                std::printf("count %ld\n", n);
        } else if (verb == "hold") {
            const std::string name = what.substr(colon + 1);
            HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, (name + "-held").c_str());
            HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, (name + "-go").c_str());
            if (held) SetEvent(held);
            if (go) WaitForSingleObject(go, 20000);
            if (held) CloseHandle(held);
            if (go) CloseHandle(go);
        } else if (verb == "focus") {
            a->get_accFocus(&v);
            std::printf("focus %ld\n", v.vt == VT_I4 ? v.lVal : -1L);
        } else if (verb == "role" || verb == "state") {
            const HRESULT hr = verb == "role" ? a->get_accRole(id, &v) : a->get_accState(id, &v);
            std::printf("%s %ld %ld\n", verb.c_str(), child, SUCCEEDED(hr) && v.vt == VT_I4 ? v.lVal : -1L);
        } else if (verb == "name") {
            PrintText("name", child, a->get_accName(id, &text), text);
        } else if (verb == "value") {
            PrintText("value", child, a->get_accValue(id, &text), text);
        } else if (verb == "action") {
            PrintText("action", child, a->get_accDefaultAction(id, &text), text);
        } else if (verb == "do") {
            std::printf("did %ld %08lx\n", child, static_cast<unsigned long>(a->accDoDefaultAction(id)));
        }
        VariantClear(&v);
    }
    a->Release();
    CoUninitialize();
    return 0;
}
