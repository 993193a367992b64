// One scanned page during a scan job: its raw file in the temporary page
// folder (rows as the data source delivered them, no header), thumbnail,
// edited file and geometry.  Never stored or copied.  Writer and editing
// threads read the object fields while the main thread replaces them.
#pragma once

#include "app/foundation/Bitmap.h"
#include "app/foundation/Guarded.h"

#include <cstdint>

namespace pgw {

struct ImageInfoModel {
    Guarded<OptString> imgInfo_TmpImagePath;  // ".../tmpImg/tmpImg_<n>"
    Guarded<BitmapRef> imgInfo_PreThumbImage; // replaced after an edit
    Guarded<OptString> imgInfo_DstImagePath;  // ".../dstImg/dstImg_<n>"; none while unedited
    int32_t imgInfo_bpp = 0;                  // 1, 8 or 24
    int32_t imgInfo_Width = 0;
    int32_t imgInfo_Height = 0;
    float imgInfo_XRes = 0.0f;
    float imgInfo_YRes = 0.0f;
    bool isConvertedGray = false;
    bool isConvertedBW = false;
};

} // namespace pgw
