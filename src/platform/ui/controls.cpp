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

namespace {

// A right triangle in the corner pixel (x, y) of the tile's inside, its legs
// running `dx` and `dy` (each +1 or -1) along the edges: pixels whose steps
// from the corner add up to less than `legs`, as one run per row.
void AddCorner(std::vector<TCueRect>& out, int x, int y, int dx, int dy, int legs) {
    for (int row = 0; row < legs; ++row) {
        const int run = legs - row;
        out.push_back({dx > 0 ? x : x - run + 1, y + dy * row, run, 1});
    }
}

// The legs a corner triangle may have before its black comes within a
// pixel of `box` (its white edge, one step further out, may touch it but
// not cover it); at most `most`.
int CornerLegs(int x, int y, int dx, int dy, const TCueRect& box, int most) {
    if (box.W <= 0 || box.H <= 0) return most;  // no number drawn
    const int across = dx > 0 ? box.X - x : x - (box.X + box.W - 1);
    const int down = dy > 0 ? box.Y - y : y - (box.Y + box.H - 1);
    // A box that lies beside the corner's row or column is as far as the
    // other leg alone.
    const int steps = std::max(across, 0) + std::max(down, 0);
    if (across <= 0 && down <= 0) return 0;
    return std::clamp(steps - 2, 0, most);
}

}  // namespace

TTileSigns TileSigns(TCue cue, bool present, int w, int h, const TCueRect& number) {
    TTileSigns signs;
    // Inside the one-pixel bevel.
    const int left = 1, top = 1, right = w - 2, bottom = h - 2;
    // As far as the number leaves room, up to half the tile: a corner that
    // reads at a glance at 100 %.
    const int most = std::max(4, (h - 2) / 2);
    if (present) {
        // A 2-pixel black frame (each side thinner where the number comes
        // closer), and a black corner at the top right.
        const bool drawn = number.W > 0 && number.H > 0;
        auto side = [&](int room) { return drawn ? std::clamp(room - 1, 0, 2) : 2; };
        const int above = side(number.Y - top), below = side(bottom - (number.Y + number.H - 1));
        const int before = side(number.X - left), after = side(right - (number.X + number.W - 1));
        for (const TCueRect& r : {TCueRect{left, top, w - 2, above}, TCueRect{left, bottom + 1 - below, w - 2, below},
                                  TCueRect{left, top, before, h - 2}, TCueRect{right + 1 - after, top, after, h - 2}})
            if (r.W > 0 && r.H > 0) signs.Black.push_back(r);
        AddCorner(signs.Black, right, top, -1, +1, CornerLegs(right, top, -1, +1, number, std::max(4, (h - 2) / 2)));
    }
    if (cue != TCue::None) {
        // Came top left, went bottom left, a new device bottom right.
        const int x = cue == TCue::New ? right : left, dx = cue == TCue::New ? -1 : +1;
        const int y = cue == TCue::Came ? top : bottom, dy = cue == TCue::Came ? +1 : -1;
        const int legs = CornerLegs(x, y, dx, dy, number, most);
        if (legs > 0) {
            AddCorner(signs.White, x, y, dx, dy, legs + 1);
            AddCorner(signs.Black, x, y, dx, dy, legs);
        }
    }
    return signs;
}

TCueRect InkBox(const std::uint32_t* pixels, std::size_t stride, int w, int h) {
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < w; ++x)
            if ((row[x] & 0xFFFFFFu) != 0xFFFFFFu) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0) return {0, 0, 0, 0};
    return {left, top, right + 1 - left, bottom + 1 - top};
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
