#pragma once

// The stacking layers of everything drawn over the page, bottom to top. The
// overlay host orders its overlays by these values, then by opening order.
namespace vellumo::layers {

inline constexpr int Z_PAGE = 0;
inline constexpr int Z_DROPDOWN = 100;
inline constexpr int Z_STICKY = 150;
inline constexpr int Z_TOPBAR = 200;
inline constexpr int Z_MODAL_BACKDROP = 300;
inline constexpr int Z_MODAL = 400;
inline constexpr int Z_TOAST = 600;
inline constexpr int Z_CONFIRM_DIALOG = 1100;
// A colour palette opens from inside dialogs too: above every one of them.
inline constexpr int Z_PALETTE = 1300;

} // namespace vellumo::layers
