// A picture described once and drawn by each back-end with its own means
// (QPainter on Linux, GDI on Windows): filled rectangles in device pixels,
// in order, and texts. What is drawn is the same to the pixel on both, the
// texts apart (each system's own font). A pattern is drawn as the
// rectangles that make it (AddHatch), so no back-end's brush decides its
// phase.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace win {

// A rectangle in device pixels: left, top, width, height.
struct TDrawBox {
    int X = 0, Y = 0, W = 0, H = 0;
    bool Contains(int x, int y) const { return x >= X && y >= Y && x < X + W && y < Y + H; }
};

struct TDrawRect {
    TDrawBox Box;
    std::uint32_t Colour = 0;  // 0xRRGGBB
};

// A line of text, its top left at (X, Y), in the system's dialog font at
// `Pixels` height.
struct TDrawText {
    int X = 0, Y = 0, Pixels = 12;
    std::uint32_t Colour = 0;
    std::string Text;  // UTF-8
};

struct TDrawing {
    int Width = 0, Height = 0;
    std::uint32_t Background = 0xFFFFFF;
    std::vector<TDrawRect> Rects;
    std::vector<TDrawText> Texts;  // drawn after the rectangles
};

// Rising diagonal lines over `box`, `step` pixels apart, one pixel wide:
// the pixels whose x + y (in the drawing) is a multiple of `step`.
inline void AddHatch(TDrawing& drawing, const TDrawBox& box, std::uint32_t colour, int step) {
    if (step <= 0) return;
    for (int y = box.Y; y < box.Y + box.H; ++y) {
        int x = box.X + ((step - (box.X + y) % step) % step);
        for (; x < box.X + box.W; x += step) drawing.Rects.push_back({{x, y, 1, 1}, colour});
    }
}

// A frame around `box`, never over it: one pixel of black, then one of
// white outside it, so it reads on any colour.
inline void AddFrame(TDrawing& drawing, const TDrawBox& box) {
    for (const auto& [grow, colour] : {std::pair{2, 0xFFFFFFu}, std::pair{1, 0x000000u}}) {
        const TDrawBox b{box.X - grow, box.Y - grow, box.W + 2 * grow, box.H + 2 * grow};
        drawing.Rects.push_back({{b.X, b.Y, b.W, 1}, colour});
        drawing.Rects.push_back({{b.X, b.Y + b.H - 1, b.W, 1}, colour});
        drawing.Rects.push_back({{b.X, b.Y, 1, b.H}, colour});
        drawing.Rects.push_back({{b.X + b.W - 1, b.Y, 1, b.H}, colour});
    }
}

// The drawing as its back-end draws it, row by row, each pixel 0xRRGGBB.
struct TDrawnPixels {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;
    std::uint32_t At(int x, int y) const {
        return Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x)];
    }
};
TDrawnPixels DrawPixels(const TDrawing& drawing);

// Saves the drawing as a PNG file at `path` (UTF-8); false, with the
// reason in `why`, where it cannot.
bool SavePng(const TDrawing& drawing, const std::string& path, std::string* why);

}  // namespace win
