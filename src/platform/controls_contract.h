// What the window (unit1) may use of the control types, as concepts the
// compiler checks: each back-end's header ends with static_asserts that its
// types model them, so a member missing, or of another shape, in either
// back-end fails that back-end's build. What each member means is written in
// controls.h.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/messages.h"

namespace win::contract {

template <class T>
concept Form = requires(T& form, const T& shown, UINT msg, const std::string& text) {
    { shown.Caption() } -> std::same_as<std::string>;
    form.SetCaption(text);
    { shown.Handle() } -> std::same_as<HWND>;
    form.ReleaseHandle();
    form.Show();
    form.SetUpWindow();
    form.DispatchPending(msg);
    form.DiscardPending();
};

template <class T>
concept Button = requires(T& button, const T& shown, bool enabled) {
    { shown.Enabled() } -> std::same_as<bool>;
    button.SetEnabled(enabled);
    button.Click();
    { button.OnClick } -> std::same_as<std::function<void()>&>;
};

template <class T>
concept Edit = requires(T& edit, const T& shown, const std::string& text) {
    { shown.Text() } -> std::same_as<std::string>;
    edit.SetText(text);
};

template <class T>
concept TrackBar = requires(T& bar, const T& shown, int value) {
    { shown.Max() } -> std::same_as<int>;
    bar.SetMax(value);
    { shown.Position() } -> std::same_as<int>;
    bar.SetPosition(value);
};

template <class T>
concept StatusBar = requires(T& bar, const T& shown, std::size_t panel, const std::string& text) {
    { shown.Text(panel) } -> std::same_as<std::string>;
    bar.SetText(panel, text);
};

template <class T>
concept Tile = requires(T& tile, const T& shown, const std::string& text, TColor colour, int n) {
    { shown.Caption() } -> std::same_as<std::string>;
    tile.SetCaption(text);
    { shown.Name() } -> std::same_as<std::string>;
    tile.SetName(text);
    tile.SetHint(text);
    { shown.Color() } -> std::same_as<TColor>;
    tile.SetColor(colour);
    tile.Move(n, n, n, n);
    { tile.OnDblClick } -> std::same_as<std::function<void(T*)>&>;
};

template <class T, class TileType>
concept TileHost = Tile<TileType> && requires(T& host, const T& shown, const std::string& name) {
    { host.AddTile() } -> std::same_as<TileType*>;
    { shown.Tiles() } -> std::same_as<std::vector<TileType*>>;
    { shown.FindTile(name) } -> std::same_as<TileType*>;
    { shown.LayoutWidth() } -> std::same_as<int>;
    { shown.LayoutHeight() } -> std::same_as<int>;
};

}  // namespace win::contract

// Checks one back-end's types against the contract; each back-end's source
// (controls_qt.cpp, controls_win32.cpp) states it once.
#define SODREL_CHECK_CONTROLS_CONTRACT()                          \
    static_assert(::win::contract::Form<::win::TForm>);           \
    static_assert(::win::contract::Button<::win::TButton>);       \
    static_assert(::win::contract::Edit<::win::TEdit>);           \
    static_assert(::win::contract::TrackBar<::win::TTrackBar>);   \
    static_assert(::win::contract::StatusBar<::win::TStatusBar>); \
    static_assert(::win::contract::TileHost<::win::TTileHost, ::win::TPanel>)
