#pragma once
// The sheets in the simulated scanner's feeder: what each side shows, where
// the sheet lies on the belt, and which fault it brings along.

#include <cstdint>
#include <string>
#include <vector>

namespace qxsim {

// Generated content of one side.
enum class SheetContent : uint8_t {
    Blank,
    Text,  // lines of text-like strokes
    Rules, // a ruled form: horizontal and vertical lines
    Photo, // a smooth colour block inside a text page
    // Sheets for the page analysis, on textured paper with speckle and dust:
    BlankPaper,  // nothing else
    PageNumber,  // a page number near the bottom edge
    PencilLine,  // a faint pencil line
    Stamp,       // a red stamp
    GrayPhoto,   // a gray photograph
    ColourPhoto, // a colour photograph
    ColourText,  // lines of coloured text
    PrintedText, // black text of varying stroke weight
    PenStroke,   // one stroke of a ballpoint pen, 0.3 mm wide and 10 mm long
    TextLine,    // a single line of printed text
    Words,       // lines of real words that text recognition can read
    // Blank sheets as a finished page shows them, on the analysis paper:
    PunchHoles,  // two punch holes along the left side, the belt seen through them
    ShowThrough, // the text of the other side showing through, faint and soft
    BeltStrip,   // a wedge of black belt in a corner, from a crop a little turned
};

// Faults a sheet brings when it is fed.
enum class SheetFault : uint8_t {
    None,
    PaperJam,   // jams after half of its data
    DoubleFeed, // detected at the end of the sheet
    Skew,       // refused at the first READ
    CoverOpen,  // the cover opens after half of its data
};

struct Sheet {
    // Size in 1/1200 inch; default US Letter.
    uint32_t width = 10200;
    uint32_t length = 13200;
    // Position on the belt in 1/1200 inch: offsetX from the centred position
    // (positive to the right), offsetY after the nominal leading edge.
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    // Clockwise turn of the sheet about its centre, degrees.
    double skewDegrees = 0.0;
    SheetContent front = SheetContent::Text;
    SheetContent back = SheetContent::Blank;
    uint32_t seed = 1;
    SheetFault fault = SheetFault::None;
    // READ of page information answers -1 for the measured length.
    bool lengthUnknown = false;
};

// A few generated sheets: text, a ruled form, a photo page, a blank page and
// a text page lying at a known skew and offset. Deterministic.
std::vector<Sheet> builtInSheets();

// Parses the sheet-stack text format (see SheetStack.cpp). Untrusted input:
// returns false with a reason and line number in `error` on anything it does
// not accept; `sheets` is left empty then.
bool parseSheetStack(const std::string& text, std::vector<Sheet>& sheets, std::string& error);
bool loadSheetStack(const std::string& path, std::vector<Sheet>& sheets, std::string& error);

} // namespace qxsim
