// The skin's constant tables: the image parts, and the colours and images of
// the scroller, slider, coloured push-button and image-button styles.
#pragma once

#include <array>
#include <cstdint>

// Supplies the constants the skin looks up while painting, with nothing computed or changed at run
// time. A control packs a style or image row into bits 16 to 23 of its flags word, and
// kdUIStyleField turns it back into a row number, so row order is a contract: add new rows at the
// end, or existing controls change their look. Image parts differ in carrying their own tag, which
// names the store entry that load fills. Colours are 0xRRGGBB with a zero top byte, so converting
// one as ARGB with its alpha kept would make it fully transparent.
struct StKdUIParts {
    int32_t tag;
    const char* name;
};

// Sizes the table below. An extra row fails to compile, but a missing one compiles as tag 0 with a
// null name, and since rows are applied in order it would empty entry 0 after the first row had
// filled it. The range accepted by imagePartsAtTag, 0 to 13, has to grow with this count.
inline constexpr int32_t kKdUIImagePartCount = 14;

// Tag n is row n: the twelve spinner frames, a generic image and the plug-in icon.
inline constexpr std::array<StKdUIParts, kKdUIImagePartCount> sUI_ImageParts{{
    {0, "anim_spinnder0.png"},
    {1, "anim_spinnder1.png"},
    {2, "anim_spinnder2.png"},
    {3, "anim_spinnder3.png"},
    {4, "anim_spinnder4.png"},
    {5, "anim_spinnder5.png"},
    {6, "anim_spinnder6.png"},
    {7, "anim_spinnder7.png"},
    {8, "anim_spinnder8.png"},
    {9, "anim_spinnder9.png"},
    {10, "anim_spinnder10.png"},
    {11, "anim_spinnder11.png"},
    {12, "general_32"},
    {13, "icn_plugin"},
}};

// Eight equal colours per scroller style; the track uses the first.
struct KdScrollerAttribute {
    std::array<uint32_t, 8> colors;
};
// Rows are styles 0 to 2, while the style field can hold up to 255, so a style must be in range
// before it indexes here.
inline constexpr std::array<KdScrollerAttribute, 3> sScrollerAttribute{{
    {{0xf7f7f7, 0xf7f7f7, 0xf7f7f7, 0xf7f7f7, 0xf7f7f7, 0xf7f7f7, 0xf7f7f7, 0xf7f7f7}},
    {{0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff}},
    {{0xe9e9e9, 0xe9e9e9, 0xe9e9e9, 0xe9e9e9, 0xe9e9e9, 0xe9e9e9, 0xe9e9e9, 0xe9e9e9}},
}};

// The face is the bar and the knob's centre dot, the body the knob's disc.
struct KdSliderAttribute {
    // Rows are filled by position and all fields share one type, so reordering these names swaps
    // colours without a compile error.
    uint32_t faceNormal, bodyNormal, facePressed, bodyPressed, faceDisabled, bodyDisabled;
    uint32_t unused;
    uint32_t focusRing;
};
// Style 0 is a dark bar with a white knob, style 1 the reverse. Pressing changes no colour in
// either, and disabling changes only the face of style 0, from 0x333333 to 0x999999.
inline constexpr std::array<KdSliderAttribute, 2> sSliderAttribute{{
    {0x333333, 0xffffff, 0x333333, 0xffffff, 0x999999, 0xffffff, 0x000000, 0xffa200},
    {0xffffff, 0x3e3e3e, 0xffffff, 0x3e3e3e, 0xffffff, 0x3e3e3e, 0x000000, 0xffa200},
}};

struct KdPushButtonAttribute {
    // Fill and stroke come in pairs for the normal, pressed and disabled states.
    uint32_t fill, stroke, pressedFill, pressedStroke, disabledFill, disabledStroke;
    uint32_t unused;
    // The focus colour is the same orange, 0xffa200, in all styles and in the slider's ring; the
    // palette's highlight is meant to match it, so change them together.
    uint32_t focusedStroke, title, disabledTitle;
    // Size and weight also feed coloredPushButtonTitleWidth, so altering either changes the least
    // width a button of that style needs.
    uint32_t fontSize; // points
    uint8_t bold;
};
// Styles 1 and 3 differ only in the bold flag; style 2 alone uses 16 points.
inline constexpr std::array<KdPushButtonAttribute, 4> sPushButtonAttribute{{
    {0xffffff, 0xa3a3a3, 0xdfdfdf, 0xa3a3a3, 0xffffff, 0xdddddd, 0x000000, 0xffa200, 0x101010, 0xd0d0d0, 14,
     0},
    {0x616161, 0x545454, 0x3e3e3e, 0x2e2e2e, 0xbfbfbf, 0xb1b1b1, 0x000000, 0xffa200, 0xffffff, 0xababab, 14,
     0},
    {0x60b699, 0x36ab8b, 0x419c7d, 0x2b896f, 0xc3d4ce, 0xaeccc4, 0x000000, 0xffa200, 0xffffff, 0xececec, 16,
     1},
    {0x616161, 0x545454, 0x3e3e3e, 0x2e2e2e, 0xbfbfbf, 0xb1b1b1, 0x000000, 0xffa200, 0xffffff, 0xababab, 14,
     1},
}};

// Columns of an image-button row; nullptr is no image.
struct KdButtonImages {
    // Set in every row, whereas any other column may be null.
    const char* normal;
    const char* on;
    const char* disabled;
    const char* disabledOn;
    const char* rollOver;
    const char* rollOverOn;
    const char* pressed;
};
// Row 7, for example, is packed by kdUIStyleFlags(7) as 0x70000 and shows btn_grid.png when off,
// btn_thumbnail.png when on. Only rows 2 and 7 have images for all the on states; rows 10 and 11
// have an on image but none for disabled or roll-over. Only rows 3 to 5 have a pressed image.
inline constexpr std::array<KdButtonImages, 22> sButtonImages{{
    {"btn_arrow_R.png", nullptr, "btn_arrow_R_G.png", nullptr, "btn_arrow_R_O.png", nullptr, nullptr},
    {"btn_arrow_L.png", nullptr, "btn_arrow_L_G.png", nullptr, "btn_arrow_L_O.png", nullptr, nullptr},
    {"btn_arrow_R.png", "btn_arrow_L.png", "btn_arrow_R_G.png", "btn_arrow_L_G.png", "btn_arrow_R_O.png",
     "btn_arrow_L_O.png", nullptr},
    {"btn_select_all.png", nullptr, nullptr, nullptr, "btn_select_all_O.png", nullptr,
     "btn_select_all_C.png"},
    {"btn_select_even.png", nullptr, nullptr, nullptr, "btn_select_even_O.png", nullptr,
     "btn_select_even_C.png"},
    {"btn_select_odd.png", nullptr, nullptr, nullptr, "btn_select_odd_O.png", nullptr,
     "btn_select_odd_C.png"},
    {"btn_zoom_fit.png", nullptr, nullptr, nullptr, "btn_zoom_fit_O.png", nullptr, nullptr},
    {"btn_grid.png", "btn_thumbnail.png", "btn_grid_G.png", "btn_thumbnail_G.png", "btn_grid_O.png",
     "btn_thumbnail_O.png", nullptr},
    {"btn_select_prev.png", nullptr, "btn_select_prev_G.png", nullptr, "btn_select_prev_O.png", nullptr,
     nullptr},
    {"btn_select_next.png", nullptr, "btn_select_next_G.png", nullptr, "btn_select_next_O.png", nullptr,
     nullptr},
    {"panel_continue.png", "panel_continue_S.png", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"panel_delayedit.png", "panel_delayedit_S.png", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"bmp_rotL.png", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"bmp_rotR.png", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"bmp_close.png", nullptr, nullptr, nullptr, "bmp_close_O.png", nullptr, nullptr},
    {"popup_delete.png", nullptr, nullptr, nullptr, "popup_delete_O.png", nullptr, nullptr},
    {"btn_output_add.png", nullptr, "btn_output_add_G.png", nullptr, "btn_output_add_O.png", nullptr,
     nullptr},
    {"btn_output_del.png", nullptr, "btn_output_del_G.png", nullptr, "btn_output_del_O.png", nullptr,
     nullptr},
    {"btn_output_up.png", nullptr, "btn_output_up_G.png", nullptr, "btn_output_up_O.png", nullptr, nullptr},
    {"btn_output_down.png", nullptr, "btn_output_down_G.png", nullptr, "btn_output_down_O.png", nullptr,
     nullptr},
    {"btn_select_prev_G.png", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"btn_select_next_G.png", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
}};
