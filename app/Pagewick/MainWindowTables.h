// The main window's fixed vocabulary: which control (container and tag)
// shows which text, colour and limit, in the order they are applied.
#pragma once

#include <array>
#include <cstdint>

namespace pgw::mainwindow {

// The containers the tables name.
enum class Outlet : int32_t {
    // A tag is looked up inside its container, so a row needs both to find its control. The
    // enumerators have no written values: inserting one renumbers those after it, which the tables
    // survive because they use the names.
    TopContent,
    TopStepScanSub,
    ScanContent,
    // Holds the panel's open, revert and done buttons (4100, 4102, 4103), while the sliders, their
    // labels and fields, and buttons 4140 and 4141 are listed under ImageProcCustom.
    ImageProcShrink,
    ImageProcCustom,
    ImageTransformShrink,
    ImageRotateShrink,
    SettingInput,
    SettingOutput,
    SettingOption,
    SettingWhole,
    SettingFooter,
    // Named here for the length limit of field 2302 alone; the texts numbered 23xx are listed
    // under SettingWhole.
    SettingTitle,
    // Named here for the length limit of field 2206 alone; its neighbours 2205 and 2207 are listed
    // under SettingOutput.
    SettingFileName,
};

// A lower limit for a control's width, for buttons whose text can be short in some languages and
// long in others.
struct MinWidth {
    int32_t tag;
    Outlet container;
    // Whole numbers of this size are exact in a float, so they reach the layout's double
    // arithmetic without rounding.
    float width;
};
// The 181 of button 4042 equals kOutputButtonWidth, which layoutInfoBar sets on the output button,
// so the two have to change together. At these minimum widths the buttons 4040 to 4042 and their
// gaps take 155 + 3 + 95 + 22 + 181 + 10 = 466 of the information bar.
inline constexpr std::array<MinWidth, 4> kMinWidths{{
    {1032, Outlet::TopStepScanSub, 218},
    {4040, Outlet::ScanContent, 155},
    {4041, Outlet::ScanContent, 95},
    {4042, Outlet::ScanContent, 181},
}};

struct MenuTitle {
    int32_t tag;
    const char* key;
    // Has to agree with the localized string: a text that contains the placeholder needs true, or
    // the placeholder would be shown as it stands.
    bool withName; // a format whose "%@" is the product name
};
// The array length is written by hand, here and in the tables below. One row too many does not
// compile, but one too few leaves a zeroed entry at the end, with tag 0 and a null key.
inline constexpr std::array<MenuTitle, 4> kTopMenuTitles{{
    {100, "", false},
    {200, "MainMenu_Edit", false},
    {300, "MainMenu_Window", false},
    {400, "MainMenu_Help", false},
}};
// Tag 300 stands here as well as in kTopMenuTitles with the same key, so a new key for the Window
// menu has to go into both tables.
inline constexpr std::array<MenuTitle, 17> kMenuItemTitles{{
    {101, "MainMenu_About", true},
    {102, "MainMenu_Prefs", false},
    {103, "MainMenu_AppHide", true},
    {104, "MainMenu_OtherHide", false},
    {105, "MainMenu_ShowAll", false},
    {106, "MainMenu_Quit", true},
    {203, "MainMenu_Cut", false},
    {204, "MainMenu_Copy", false},
    {205, "MainMenu_Paste", false},
    {206, "MainMenu_Delete", false},
    {207, "MainMenu_SelectAll", false},
    {300, "MainMenu_Window", false},
    {301, "MainMenu_Miniaturize", false},
    {302, "MainMenu_Zoom", false},
    {303, "MainMenu_Close", false},
    {304, "MainMenu_FrontAll", false},
    {401, "MainMenu_ShowHelpHelp", true},
}};

// Says where a row's one localized string goes, since a label, a button and a plain view take
// their text through different properties.
enum class TextAs : int32_t {
    Text,                // a label's string
    Title,               // a button's title
    // The same string serves twice, so it has to read well as a tool tip and as the title.
    ToolTipAndTitle,     // an image button: its cell's tool tip and its title
    // Used for the zoom slider 4009, which has no title to set.
    ViewToolTip,         // the view's own tool tip
    // Used for 4039 alone; unlike ToolTipAndTitle, the tool tip goes to the view and not to its
    // cell.
    ViewToolTipAndTitle, // the view's tool tip and the button's title
};
struct TextEntry {
    Outlet container;
    int32_t tag;
    // Points to a string literal, which lives as long as the program, so copies of an entry need
    // no ownership.
    const char* key;
    TextAs as;
    // The tables use kinds 1 to 4: 1 for the two top titles, 2 for the step explanations, 3 for
    // the editing column's title, and 4 for the information bar's labels and the captions of the
    // editing sliders.
    int32_t colour; // title colour kind; 0 keeps the colour
    // True for four labels only: 1011, 1021, 1031 and 4033. The information bar's buttons 4040 to
    // 4042 have false here and find their lower limits in kMinWidths.
    bool fit;
};
inline constexpr std::array<TextEntry, 5> kTopTexts{{
    {Outlet::TopContent, 1000, "Top_StepScan_Title_Label", TextAs::Text, 1, false},
    {Outlet::TopContent, 1003, "Top_FavScan_Title_Label", TextAs::Text, 1, false},
    {Outlet::TopContent, 1011, "Top_StepScan_1_ExpLabel", TextAs::Text, 2, true},
    {Outlet::TopContent, 1021, "Top_StepScan_2_ExpLabel", TextAs::Text, 2, true},
    {Outlet::TopContent, 1031, "Top_StepScan_3_ExpLabel", TextAs::Text, 2, true},
}};
// The rows do not run in tag order: 4039 comes with the tool tips, ahead of 4013. The page field
// 4004 has no text of its own and appears in kFieldLimits instead.
inline constexpr std::array<TextEntry, 21> kScanTexts{{
    {Outlet::ScanContent, 4000, "Tooltip_SelectAll", TextAs::ToolTipAndTitle, 0, false},
    {Outlet::ScanContent, 4001, "Tooltip_SelectOdd", TextAs::ToolTipAndTitle, 0, false},
    {Outlet::ScanContent, 4002, "Tooltip_SelectEven", TextAs::ToolTipAndTitle, 0, false},
    {Outlet::ScanContent, 4003, "Tooltip_Previous", TextAs::ToolTipAndTitle, 0, false},
    {Outlet::ScanContent, 4006, "Tooltip_Following", TextAs::ToolTipAndTitle, 0, false},
    {Outlet::ScanContent, 4007, "Tooltip_FitPreview", TextAs::ToolTipAndTitle, 0, false},
    {Outlet::ScanContent, 4009, "Tooltip_ZoomPreview", TextAs::ViewToolTip, 0, false},
    {Outlet::ScanContent, 4011, "Tooltip_HidePreview", TextAs::ToolTipAndTitle, 0, false},
    {Outlet::ScanContent, 4012, "Tooltip_ShowHideEdit", TextAs::ToolTipAndTitle, 0, false},
    {Outlet::ScanContent, 4039, "Tooltip_OutputSetting", TextAs::ViewToolTipAndTitle, 0, false},
    {Outlet::ScanContent, 4013, "Scan_ImageProc_Title_Label", TextAs::Text, 3, false},
    {Outlet::ScanContent, 4020, "Scan_RevertOrigin_Btn", TextAs::Title, 0, false},
    {Outlet::ScanContent, 4030, "Scan_InputInfo_Title_Label", TextAs::Text, 4, false},
    {Outlet::ScanContent, 4031, "Scan_InputInfo_Label_Format", TextAs::Text, 4, false},
    {Outlet::ScanContent, 4032, "Scan_InputInfo_Label_Sub_Format", TextAs::Text, 4, false},
    {Outlet::ScanContent, 4033, "Scan_OutputInfo_Title_Label", TextAs::Text, 4, true},
    {Outlet::ScanContent, 4034, "Scan_OutputInfo_Label_Format", TextAs::Text, 4, false},
    {Outlet::ScanContent, 4035, "Scan_OutputInfo_Label_Sub_Format", TextAs::Text, 4, false},
    {Outlet::ScanContent, 4040, "Scan_ScanAdditional_Btn", TextAs::Title, 0, false},
    {Outlet::ScanContent, 4041, "Scan_Cancel_Btn", TextAs::Title, 0, false},
    {Outlet::ScanContent, 4042, "Scan_ExecuteOutput_Btn", TextAs::Title, 0, false},
}};
// Tags 4224 and 4228 share one key, so the unit beside the width and the unit beside the height
// cannot differ. A row moved between the Shrink and Custom containers needs its Outlet changed
// with it.
inline constexpr std::array<TextEntry, 19> kEditTexts{{
    {Outlet::ImageProcShrink, 4100, "Image_ImageProc_Open_Btn", TextAs::Title, 0, false},
    {Outlet::ImageProcCustom, 4121, "Image_ImageProc_Brightness", TextAs::Text, 4, false},
    {Outlet::ImageProcCustom, 4131, "Image_ImageProc_Contrast", TextAs::Text, 4, false},
    {Outlet::ImageProcCustom, 4140, "Image_ImageProc_Gray", TextAs::Title, 0, false},
    {Outlet::ImageProcCustom, 4141, "Image_ImageProc_BW", TextAs::Title, 0, false},
    {Outlet::ImageProcShrink, 4102, "Image_ImageProc_Revert", TextAs::Title, 0, false},
    {Outlet::ImageProcShrink, 4103, "Image_ImageProc_Done", TextAs::Title, 0, false},
    {Outlet::ImageTransformShrink, 4200, "Image_Transform_Open_Btn", TextAs::Title, 0, false},
    {Outlet::ImageTransformShrink, 4211, "Image_Transform_Straighten", TextAs::Text, 4, false},
    {Outlet::ImageTransformShrink, 4221, "Image_Transform_Trimming", TextAs::Text, 4, false},
    {Outlet::ImageTransformShrink, 4222, "Image_Transform_Trimming_W", TextAs::Text, 0, false},
    {Outlet::ImageTransformShrink, 4226, "Image_Transform_Trimming_H", TextAs::Text, 0, false},
    {Outlet::ImageTransformShrink, 4224, "Image_Transform_Trimming_Unit", TextAs::Text, 0, false},
    {Outlet::ImageTransformShrink, 4228, "Image_Transform_Trimming_Unit", TextAs::Text, 0, false},
    {Outlet::ImageTransformShrink, 4230, "Image_Transform_Revert", TextAs::Title, 0, false},
    {Outlet::ImageTransformShrink, 4231, "Image_Transform_Done", TextAs::Title, 0, false},
    {Outlet::ImageRotateShrink, 4300, "Image_Rotate_Open_Btn", TextAs::Title, 0, false},
    {Outlet::ImageRotateShrink, 4310, "Image_Rotate_Left", TextAs::Title, 0, false},
    {Outlet::ImageRotateShrink, 4311, "Image_Rotate_Right", TextAs::Title, 0, false},
}};
// 2405 follows, chosen by the number of job buttons of the scanner.
inline constexpr std::array<TextEntry, 32> kSettingTexts{{
    {Outlet::SettingInput, 2100, "InputPanel_Title", TextAs::Text, 0, false},
    {Outlet::SettingInput, 2101, "ColorMode_Title", TextAs::Text, 0, false},
    {Outlet::SettingInput, 2103, "PaperSize_Title", TextAs::Text, 0, false},
    {Outlet::SettingInput, 2105, "Resolution_Title", TextAs::Text, 0, false},
    {Outlet::SettingInput, 2107, "ReadPage_Title", TextAs::Text, 0, false},
    {Outlet::SettingInput, 2109, "SkewType_Title", TextAs::Text, 0, false},
    {Outlet::SettingInput, 2111, "RotateOrientText", TextAs::Text, 0, false},
    {Outlet::SettingInput, 2112, "Panel_CheckBox", TextAs::Title, 0, false},
    {Outlet::SettingInput, 2114, "Panel_CheckBox", TextAs::Title, 0, false},
    {Outlet::SettingInput, 2113, "UseDriverUI", TextAs::Text, 0, false},
    {Outlet::SettingInput, 2115, "OpenDriverUIBtn", TextAs::Title, 0, false},
    {Outlet::SettingOutput, 2200, "OutputPanel_Title", TextAs::Text, 0, false},
    {Outlet::SettingOutput, 2201, "OutputType_Title", TextAs::Text, 0, false},
    {Outlet::SettingOutput, 2203, "OutputType_DetailBtn", TextAs::Title, 0, false},
    {Outlet::SettingOutput, 2205, "FileName_Title", TextAs::Text, 0, false},
    {Outlet::SettingOutput, 2207, "FileName_UseSetting", TextAs::Title, 0, false},
    {Outlet::SettingOutput, 2208, "FileName_DetailBtn", TextAs::Title, 0, false},
    {Outlet::SettingOutput, 2209, "FileFormat_Title", TextAs::Text, 0, false},
    {Outlet::SettingOutput, 2211, "FileFormat_DetailBtn", TextAs::Title, 0, false},
    {Outlet::SettingOutput, 2212, "FileSave_Title", TextAs::Text, 0, false},
    {Outlet::SettingOption, 2400, "OptionTab_Title", TextAs::Text, 0, false},
    {Outlet::SettingOption, 2401, "EditImageAfterScan", TextAs::Text, 0, false},
    {Outlet::SettingOption, 2402, "Panel_CheckBox", TextAs::Title, 0, false},
    {Outlet::SettingOption, 2404, "Panel_CheckBox", TextAs::Title, 0, false},
    {Outlet::SettingOption, 2403, "ValidAddScan", TextAs::Text, 0, false},
    {Outlet::SettingOption, 2407, "Orderoutput", TextAs::Text, 0, false},
    {Outlet::SettingWhole, 2300, "WholeTab_Title", TextAs::Text, 0, false},
    {Outlet::SettingWhole, 2301, "Whole_Name", TextAs::Text, 0, false},
    {Outlet::SettingWhole, 2303, "Whole_Icon", TextAs::Text, 0, false},
    {Outlet::SettingWhole, 2305, "Whole_IconCheckBox", TextAs::Title, 0, false},
    {Outlet::SettingWhole, 2306, "Whole_IconSetBtn", TextAs::Title, 0, false},
    {Outlet::SettingFooter, 2000, "Panel_Close", TextAs::Title, 0, false},
}};
// Stays out of kSettingTexts because a row there holds one fixed key, while this button's key
// depends on the scanner. The other 24xx tags are found in SettingOption.
inline constexpr int32_t kTagAllocButton = 2405;
inline constexpr const char* kAllocJobKey = "AllocJob";           // several job buttons
inline constexpr const char* kAllocButtonKey = "AllocDevicveBtn"; // one scanner button

// Text fields and sliders of the scan screen and the editing panels.
enum class Chars : int32_t { None, Digits, SignedDigits, NoLineBreaks };
// Limits length and kind of characters, not the value: four digits let 9999 into field 4004, so a
// numeric range has to be kept elsewhere.
struct FieldLimit {
    Outlet container;
    int32_t tag;
    int32_t maxLength;
    Chars chars;
};
// The signed fields are 4122, 4132 and 4212; the trimming sizes 4223 and 4227 accept digits only,
// so no minus sign can be typed there. The two name fields take any character but a line break.
inline constexpr std::array<FieldLimit, 9> kFieldLimits{{
    {Outlet::ScanContent, 4004, 4, Chars::Digits},
    {Outlet::ImageProcCustom, 4122, 4, Chars::SignedDigits},
    {Outlet::ImageProcCustom, 4132, 4, Chars::SignedDigits},
    {Outlet::ImageTransformShrink, 4212, 3, Chars::SignedDigits},
    {Outlet::ImageTransformShrink, 4214, 1, Chars::Digits},
    {Outlet::ImageTransformShrink, 4223, 3, Chars::Digits},
    {Outlet::ImageTransformShrink, 4227, 3, Chars::Digits},
    {Outlet::SettingTitle, 2302, 40, Chars::NoLineBreaks},
    {Outlet::SettingFileName, 2206, 64, Chars::NoLineBreaks},
}};
// Pairs a slider with its alternative step, in the slider's own units and not as a share of its
// range.
struct SliderStep {
    Outlet container;
    int32_t tag;
    double altIncrement;
};
// Slider 4215 moves by 0.1, ten times finer than the other four editing sliders. The zoom slider
// 4009 has the smallest step, because its whole range is only 3 wide.
inline constexpr std::array<SliderStep, 6> kSliderSteps{{
    {Outlet::ImageProcCustom, 4123, 1.0},
    {Outlet::ImageProcCustom, 4133, 1.0},
    {Outlet::ImageTransformShrink, 4215, 0.1},
    {Outlet::ImageTransformShrink, 4225, 1.0},
    {Outlet::ImageTransformShrink, 4229, 1.0},
    {Outlet::ScanContent, 4009, 0.05},
}};
// From 1.0 to 4.0 in steps of 0.05 the zoom slider has 60 steps, so a wider range needs a look at
// its row in kSliderSteps too.
inline constexpr double kZoomMinimum = 1.0;
inline constexpr double kZoomMaximum = 4.0;

} // namespace pgw::mainwindow
