// Drawings (drawing.h) with GDI, into a device-independent bitmap; saved
// as PNG through the Windows Imaging Component.
#include "platform/ui/drawing.h"

#include <algorithm>
#include <cstdio>

// clang-format off
#include "platform/ui/win32/win32.h"
#include <wincodec.h>
// clang-format on

namespace win {

namespace {

COLORREF Gdi(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// A 32-bit top-down bitmap selected into a memory DC, released with it.
class TCanvas {
public:
    TCanvas(int w, int h) : width_(w), height_(h) {
        BITMAPINFO info = TopDownBitmap(w, h);
        dc_ = ::CreateCompatibleDC(nullptr);
        if (dc_) bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        if (bitmap_) old_ = ::SelectObject(dc_, bitmap_);
    }
    ~TCanvas() {
        if (old_) ::SelectObject(dc_, old_);
        if (bitmap_) ::DeleteObject(bitmap_);
        if (dc_) ::DeleteDC(dc_);
    }
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    bool Ready() const { return bits_ != nullptr; }
    HDC Dc() const { return dc_; }
    const std::uint32_t* Bits() const { return static_cast<const std::uint32_t*>(bits_); }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

void Fill(HDC dc, const TDrawBox& box, std::uint32_t colour) {
    const RECT r{box.X, box.Y, box.X + box.W, box.Y + box.H};
    HBRUSH brush = ::CreateSolidBrush(Gdi(colour));
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
}

void Draw(const TDrawing& drawing, TCanvas& canvas) {
    HDC dc = canvas.Dc();
    Fill(dc, {0, 0, canvas.Width(), canvas.Height()}, drawing.Background);
    for (const TDrawRect& r : drawing.Rects) Fill(dc, r.Box, r.Colour);
    ::SetBkMode(dc, TRANSPARENT);
    for (const TDrawText& t : drawing.Texts) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        LOGFONTW look{};
        if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) look = metrics.lfMessageFont;
        look.lfHeight = -t.Pixels;
        HFONT font = ::CreateFontIndirectW(&look);
        HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
        ::SetTextColor(dc, Gdi(t.Colour));
        const std::wstring text = Wide(t.Text);
        ::TextOutW(dc, t.X, t.Y, text.c_str(), static_cast<int>(text.size()));
        if (old) ::SelectObject(dc, old);
        if (font) ::DeleteObject(font);
    }
    ::GdiFlush();
}

}  // namespace

TDrawnPixels DrawPixels(const TDrawing& drawing) {
    TDrawnPixels drawn;
    TCanvas canvas(std::max(drawing.Width, 1), std::max(drawing.Height, 1));
    if (!canvas.Ready()) return drawn;
    Draw(drawing, canvas);
    drawn.Width = canvas.Width();
    drawn.Height = canvas.Height();
    const std::size_t n = static_cast<std::size_t>(drawn.Width) * static_cast<std::size_t>(drawn.Height);
    drawn.Pixels.assign(canvas.Bits(), canvas.Bits() + n);
    for (std::uint32_t& p : drawn.Pixels) p &= 0xFFFFFFu;
    return drawn;
}

bool SavePng(const TDrawing& drawing, const std::string& path, std::string* why) {
    TCanvas canvas(std::max(drawing.Width, 1), std::max(drawing.Height, 1));
    if (!canvas.Ready()) {
        if (why) *why = "no bitmap for the picture";
        return false;
    }
    Draw(drawing, canvas);
    const bool com = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    const UINT w = static_cast<UINT>(canvas.Width()), h = static_cast<UINT>(canvas.Height());
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    const std::wstring file = Wide(path);
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(hr)) hr = factory->CreateStream(&stream);
    if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(file.c_str(), GENERIC_WRITE);
    if (SUCCEEDED(hr)) hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, nullptr);
    if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr)) hr = frame->SetSize(w, h);
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    if (SUCCEEDED(hr))
        hr =
            frame->WritePixels(h, w * 4, w * h * 4, reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(canvas.Bits())));
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    if (frame) frame->Release();
    if (encoder) encoder->Release();
    if (stream) stream->Release();
    if (factory) factory->Release();
    if (com) ::CoUninitialize();
    if (SUCCEEDED(hr)) return true;
    if (why)
        *why = "the PNG cannot be written (error 0x" + [hr] {
            char text[16];
            std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(hr));
            return std::string(text);
        }() + ")";
    return false;
}

}  // namespace win
