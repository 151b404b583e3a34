// The accessible object of a control of ours (accessible.h): IAccessible
// over a TAccessibleModel, read afresh on every call.
#include "platform/ui/win32/accessible.h"

#include <atomic>

namespace win {

namespace {

std::atomic<long> g_live{0};

// A child id from a client: VT_I4 (or VT_EMPTY for the object itself).
bool ChildOf(const VARIANT& v, long count, long& child) {
    if (v.vt == VT_EMPTY) {
        child = CHILDID_SELF;
        return true;
    }
    if (v.vt != VT_I4 || v.lVal < 0 || v.lVal > count) return false;
    child = v.lVal;
    return true;
}

HRESULT Text(const std::wstring& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (text.empty()) return S_FALSE;
    *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

void Child(VARIANT* out, long child) {
    ::VariantInit(out);
    if (child < 0) return;  // VT_EMPTY: none
    out->vt = VT_I4;
    out->lVal = child;
}

}  // namespace

bool TAccessibleModel::Location(long child, RECT& screen) const {
    if (child != CHILDID_SELF) return false;
    return ::GetWindowRect(Window(), &screen) != FALSE;
}

class TAccessibleServer::TObject final : public IAccessible {
public:
    explicit TObject(TAccessibleModel* model) : model_(model) { ++g_live; }
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    void Disconnect() { model_ = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kIIDAccessible) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const long left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: no type information; clients call through the vtable.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        if (!model_) return CO_E_OBJNOTCONNECTED;
        // The system's object for the control's window.
        return ::AccessibleObjectFromWindow(model_->Window(), static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                            reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        if (!count) return E_POINTER;
        if (!model_) return CO_E_OBJNOTCONNECTED;
        *count = model_->ChildCount();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT v, IDispatch** child) override {
        if (!child) return E_POINTER;
        *child = nullptr;
        long c;
        if (!model_) return CO_E_OBJNOTCONNECTED;
        if (!ChildOf(v, model_->ChildCount(), c)) return E_INVALIDARG;
        return S_FALSE;  // the children are simple elements, reached through this object
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT v, BSTR* name) override {
        return Read(v, name, [](const TAccessibleModel& m, long c) { return m.Name(c); });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT v, BSTR* value) override {
        return Read(v, value, [](const TAccessibleModel& m, long c) { return m.Value(c); });
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT v, BSTR* text) override {
        return Read(v, text, [](const TAccessibleModel& m, long c) { return m.Description(c); });
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT v, BSTR* text) override {
        return Read(v, text, [](const TAccessibleModel&, long) { return std::wstring(); });
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT v, BSTR* text) override {
        return Read(v, text, [](const TAccessibleModel&, long) { return std::wstring(); });
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT v, BSTR* action) override {
        return Read(v, action, [](const TAccessibleModel& m, long c) { return m.DefaultAction(c); });
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
        if (file) *file = nullptr;
        if (topic) *topic = -1;
        return model_ ? S_FALSE : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT v, VARIANT* role) override {
        return Number(v, role, [](const TAccessibleModel& m, long c) { return m.Role(c); });
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT v, VARIANT* state) override {
        return Number(v, state, [](const TAccessibleModel& m, long c) { return m.State(c); });
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        return Which(focus, [](const TAccessibleModel& m) { return m.Focus(); });
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        return Which(selection, [](const TAccessibleModel& m) { return m.Selection(); });
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT v) override {
        long c;
        if (!model_) return CO_E_OBJNOTCONNECTED;
        if (!ChildOf(v, model_->ChildCount(), c)) return E_INVALIDARG;
        return model_->Select(c, flags) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT v) override {
        if (!x || !y || !w || !h) return E_POINTER;
        *x = *y = *w = *h = 0;
        long c;
        if (!model_) return CO_E_OBJNOTCONNECTED;
        if (!ChildOf(v, model_->ChildCount(), c)) return E_INVALIDARG;
        RECT r;
        if (!model_->Location(c, r)) return S_FALSE;
        *x = r.left, *y = r.top, *w = r.right - r.left, *h = r.bottom - r.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT from, VARIANT* to) override {
        if (!to) return E_POINTER;
        ::VariantInit(to);
        long c;
        if (!model_) return CO_E_OBJNOTCONNECTED;
        if (!ChildOf(from, model_->ChildCount(), c)) return E_INVALIDARG;
        Child(to, model_->Navigate(c, direction));
        return to->vt == VT_EMPTY ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* at) override {
        if (!at) return E_POINTER;
        ::VariantInit(at);
        if (!model_) return CO_E_OBJNOTCONNECTED;
        RECT whole;
        if (!::GetWindowRect(model_->Window(), &whole) || !::PtInRect(&whole, POINT{x, y})) return S_FALSE;
        Child(at, model_->ChildAt(POINT{x, y}));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT v) override {
        long c;
        if (!model_) return CO_E_OBJNOTCONNECTED;
        if (!ChildOf(v, model_->ChildCount(), c)) return E_INVALIDARG;
        return model_->DoDefaultAction(c) ? S_OK : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

protected:
    // Only the last Release deletes it.
    ~TObject() { --g_live; }

private:
    // One child of the model's choosing, or none (VT_EMPTY, S_FALSE).
    template <class Get>
    HRESULT Which(VARIANT* out, Get get) {
        if (!out) return E_POINTER;
        ::VariantInit(out);
        if (!model_) return CO_E_OBJNOTCONNECTED;
        Child(out, get(*model_));
        return out->vt == VT_EMPTY ? S_FALSE : S_OK;
    }
    template <class Get>
    HRESULT Read(const VARIANT& v, BSTR* out, Get get) {
        if (!out) return E_POINTER;
        *out = nullptr;
        long c;
        if (!model_) return CO_E_OBJNOTCONNECTED;
        if (!ChildOf(v, model_->ChildCount(), c)) return E_INVALIDARG;
        return Text(get(*model_, c), out);
    }
    template <class Get>
    HRESULT Number(const VARIANT& v, VARIANT* out, Get get) {
        if (!out) return E_POINTER;
        ::VariantInit(out);
        long c;
        if (!model_) return CO_E_OBJNOTCONNECTED;
        if (!ChildOf(v, model_->ChildCount(), c)) return E_INVALIDARG;
        out->vt = VT_I4;
        out->lVal = get(*model_, c);
        return S_OK;
    }

    TAccessibleModel* model_;
    std::atomic<long> refs_{1};
};

TAccessibleServer::~TAccessibleServer() {
    if (!object_) return;
    object_->Disconnect();
    // Clients in other processes lose their stubs' references at once.
    ::CoDisconnectObject(static_cast<IAccessible*>(object_), 0);
    object_->Release();
}

bool TAccessibleServer::Answer(WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT) return false;
    if (!object_) object_ = new TObject(model_);  // our one reference, until the destructor
    result = ::LresultFromObject(kIIDAccessible, wParam, static_cast<IAccessible*>(object_));
    return true;
}

void TAccessibleServer::Tell(DWORD event, long child) const {
    ::NotifyWinEvent(event, model_->Window(), OBJID_CLIENT, child);
}

long LiveAccessibleObjects() { return g_live.load(); }

}  // namespace win
