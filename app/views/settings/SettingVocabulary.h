// The fixed choices of the setting pop-ups: for each, the string-table key
// of every entry and its tag, which is the value the settings models store.
// Rows stay in the order the menus show them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pgw::vocab {

struct Entry {
    const char* key;
    int32_t tag;
};

struct ImageEntry {
    const char* key;
    const char* image;
    int32_t tag;
};

struct ScanSideEntry {
    const char* key;
    const char* driverKey; // the data source's wording of the same side; not shown
    int32_t tag;
};

inline constexpr std::array<Entry, 6> sColorModeInfo{{
    {"Color_ColBWDetector", 0},
    {"Color_Color", 1},
    {"Color_Color_Photo", 2},
    {"Color_Gray", 3},
    {"Color_Gray_Photo", 4},
    {"Color_BW", 5},
}};

inline constexpr std::array<Entry, 8> sPaperSizeInfo{{
    {"PaperSize_Auto", 0},
    {"PaperSize_A4", 1},
    {"PaperSize_A5", 2},
    {"PaperSize_A6", 3},
    {"PaperSize_B5", 4},
    {"PaperSize_B6", 5},
    {"PaperSize_Legal", 6},
    {"PaperSize_Letter", 7},
}};

inline constexpr std::array<Entry, 6> sResolutionInfo{{
    {"Resolution_Auto", 0},
    {"Resolution_150", 1},
    {"Resolution_200", 2},
    {"Resolution_300", 3},
    {"Resolution_400", 4},
    {"Resolution_600", 5},
}};

inline constexpr std::array<ScanSideEntry, 3> sScanSideInfo{{
    {"ReadPage_Skip", "RPX_READ_Skip_E", 0},
    {"ReadPage_One", "RPX_READ_Simplex_E", 1},
    {"ReadPage_Both", "RPX_READ_Duplex_E", 2},
}};

inline constexpr std::array<Entry, 3> sSkewInfo{{
    {"Skew_Off", 0},
    {"Skew_Paper", 1},
    {"Skew_Contents", 2},
}};

inline constexpr std::array<ImageEntry, 4> sFileFormatInfo{{
    {"FileFormat_PDF", "icn_pdf", 0},
    {"FileFormat_TIFF", "icn_tiff", 1},
    {"FileFormat_JPEG", "icn_jpeg", 2},
    {"FileFormat_PNG", "icn_png", 3},
}};

// Row 3 stands for the output's own folder (its title is the folder's path);
// row 4 is the command that lets the user choose one.
inline constexpr std::array<Entry, 5> sFileSaveInfo{{
    {"FileSave_Picture", 0},
    {"FileSave_Document", 1},
    {"FileSave_Desktop", 2},
    {"", 3},
    {"FileSave_Action", 4},
}};

inline constexpr std::array<Entry, 4> sFileNameDateTimeInfo{{
    {"DateTime_YYYYMMDD", 0},
    {"DateTime_MMDDYYYY", 1},
    {"DateTime_DDMMYYYY", 2},
    {"DateTime_Jap_YYYYMMDD", 3},
}};

inline constexpr std::array<Entry, 6> sFileNameNumberInfo{{
    {"NumberAdd_1digit", 0},
    {"NumberAdd_2digit", 1},
    {"NumberAdd_3digit", 2},
    {"NumberAdd_4digit", 3},
    {"NumberAdd_5digit", 4},
    {"NumberAdd_6digit", 5},
}};

inline constexpr std::array<Entry, 2> sPDFCompPopInfo{{
    {"Compress_Non", 0},
    {"Compress_High", 1},
}};

inline constexpr std::array<Entry, 13> sPDFOCRLangInfo{{
    {"OCRLang_JE", 0},
    {"OCRLang_Jap", 1},
    {"OCRLang_Eng", 2},
    {"OCRLang_Spa", 3},
    {"OCRLang_Fre", 4},
    {"OCRLang_Deu", 5},
    {"OCRLang_Ity", 6},
    {"OCRLang_Ned", 7},
    {"OCRLang_zhCn", 8},
    {"OCRLang_zhTW", 9},
    {"OCRLang_Pt", 10},
    {"OCRLang_Ru", 11},
    {"OCRLang_Tr", 12},
}};

inline constexpr std::array<int32_t, 10> sScanBtnStatusInfo{-1, 1, 2, 4, 8, 16, 32, 64, 128, 256};

// Colour modes offered only where the scanner has the photo-mode capability.
inline constexpr uint32_t kPhotoModeCapability = 0x819A;
inline constexpr int32_t kColorModeColorPhoto = 2;
inline constexpr int32_t kColorModeGrayPhoto = 4;
inline constexpr int32_t kColorModeBW = 5;

inline constexpr int32_t kFileFormatJPEG = 2;
inline constexpr int32_t kOCRLangEnglish = 2;
inline constexpr int32_t kSaveTypeOwnFolder = 3;
inline constexpr int32_t kSaveTypeChooseFolder = 4;

// Languages a PDF/A file can carry as recognised text.
constexpr bool isConvertableWithPDFA(int32_t language) {
    return (language >= 2 && language <= 7) || language == 10;
}

} // namespace pgw::vocab
