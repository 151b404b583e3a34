// What both back-ends read from the layout in the same way: glyph names and
// the status-panel description.
#include "platform/ui/controls.h"
#include <algorithm>

#include <charconv>

namespace win {

std::optional<TGlyph> GlyphNamed(std::string_view name) {
    if (name.empty()) return TGlyph::None;
#define SODREL_GLYPH(glyph, text) \
    if (name == text) return TGlyph::glyph;
#include "platform/ui/glyphs.def"
#undef SODREL_GLYPH
    return std::nullopt;
}

std::optional<TPanelSpec> ParsePanelSpec(std::string_view line) {
    std::vector<std::string_view> f;
    for (std::size_t start = 0;;) {
        std::size_t bar = line.find('|', start);
        f.push_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    if (f.size() != 4) return std::nullopt;
    TPanelSpec p;
    p.Text = std::string(f[0]);
    auto [end, ec] = std::from_chars(f[1].data(), f[1].data() + f[1].size(), p.Width);
    if (ec != std::errc() || end != f[1].data() + f[1].size() || p.Width < 0) return std::nullopt;
    if (f[2] != "none" && f[2] != "lowered") return std::nullopt;
    p.Lowered = f[2] == "lowered";
    if (f[3] != "left" && f[3] != "right") return std::nullopt;
    p.AlignRight = f[3] == "right";
    return p;
}

std::vector<TCueRect> CueStrokes(TCue cue, int w, int h) {
    if (cue == TCue::None) return {};
    // A 6-pixel sign of 2-pixel strokes (larger on larger tiles) in the top
    // left corner, where a centred number leaves the most room; its halo
    // clear of the bevel and of the present mark's frame inside it.
    const int size = std::max(6, std::min(w, h) / 3) & ~1, stroke = std::max(2, size / 3) & ~1;
    const int x = 4, y = 4, mid = (size - stroke) / 2;
    std::vector<TCueRect> strokes{{x, y + mid, size, stroke}};
    if (cue == TCue::Came) strokes.push_back({x + mid, y, stroke, size});
    return strokes;
}

namespace {
std::string Trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}
}  // namespace

std::vector<TLabelledValue> LabelledValues(const std::vector<std::string>& panels) {
    std::vector<TLabelledValue> values;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const std::string text = Trimmed(panels[i]);
        const std::size_t ascii = text.find(':'), wide = text.find("\xEF\xBC\x9A");  // "："
        const std::size_t colon = std::min(ascii, wide);
        if (colon == std::string::npos) continue;
        TLabelledValue v{Trimmed(text.substr(0, colon)), Trimmed(text.substr(colon + (colon == wide ? 3 : 1))), i};
        if (v.Value.empty() && i + 1 < panels.size()) v.Value = Trimmed(panels[v.Panel = ++i]);
        values.push_back(std::move(v));
    }
    return values;
}

int MoveInGrid(TGridMove move, int index, int count) {
    constexpr int kRow = 16;
    int to = index;
    switch (move) {
        case TGridMove::Left: to = index - 1; break;
        case TGridMove::Right: to = index + 1; break;
        case TGridMove::Up: to = index - kRow; break;
        case TGridMove::Down: to = index + kRow; break;
        case TGridMove::First: to = 0; break;
        case TGridMove::Last: to = count - 1; break;
        case TGridMove::PageUp: to = index % kRow; break;
        case TGridMove::PageDown: to = std::min(count - 1, (count - 1) / kRow * kRow + index % kRow); break;
    }
    return to >= 0 && to < count ? to : index;
}

}  // namespace win
