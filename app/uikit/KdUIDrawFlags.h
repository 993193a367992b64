// The state word a skinned control packs before each drawing and hands to the
// skin. Each drawing operation reads only the bits it names.
#pragma once

#include <cstdint>

using KdUIDrawFlags = uint32_t;

enum : KdUIDrawFlags {
    kKdUIFlagOn = 0x1,      // a toggle is on, a segment selected
    kKdUIFlagPressed = 0x2, // the mouse is held down on the cell
    kKdUIFlagDisabled = 0x4,
    kKdUIFlagFocused = 0x8,   // first responder of the key window
    kKdUIFlagRollOver = 0x10, // the pointer is over the button
    kKdUIFlagFirstSegment = 0x40,
    kKdUIFlagLastSegment = 0x80,
    kKdUIFlagFlipped = 0x80000000u, // the view draws top-down, as every Qt widget does
};

// Bits 16 to 23: the skin style, or the image row of an image button.
constexpr uint32_t kdUIStyleField(KdUIDrawFlags flags) {
    return (flags >> 16) & 0xFFu;
}
constexpr KdUIDrawFlags kdUIStyleFlags(uint32_t style) {
    return (style & 0xFFu) << 16;
}

// Bits 24 to 30: the image row shown on a coloured push button, 0 for none.
constexpr uint32_t kdUIPushButtonImageField(KdUIDrawFlags flags) {
    return (flags >> 24) & 0x7Fu;
}
constexpr KdUIDrawFlags kdUIPushButtonImageFlags(uint32_t row) {
    return (row & 0x7Fu) << 24;
}
