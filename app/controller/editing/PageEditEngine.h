// The page editor's engine: the operation texts for the image engine built
// from the edit parameters, pictures run through those operations, the
// full-size bitmap of a page (its edited file, else its raw data), and the
// two editing runs over the selected pages: apply one operation, writing an
// edited file "dstImg_<n>" per page beside its raw file, and revert to the
// scan, which throws the edited files away.  The raw page files are never
// written.  Failures throw ErrorKey.
#pragma once

#include "app/controller/output/ImageRep.h"
#include "app/controller/twain/DeviceCntlrHost.h"
#include "app/foundation/Bitmap.h"
#include "app/foundation/EditImageInfoModel.h"
#include "app/foundation/ImageInfoModel.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pgw {

// A crop of at least this many page pixels on each side.
inline constexpr int32_t kMinTrimPixels = 60;

// What the editing runs ask of the application; called on the editing
// thread, each call done on the main thread when it touches the windows.
class PageEditHost {
public:
    virtual ~PageEditHost() = default;
    // The pages selected in the page browser, in increasing order; read once.
    virtual std::vector<int64_t> selectedPages() = 0;
    virtual std::shared_ptr<ImageInfoModel> imgInfoAtIndex(int64_t index) = 0;
    // The page item's thumbnail.
    virtual void setThumbnail(int64_t index, const BitmapRef& thumbnail) = 0;
    // The box a thumbnail fits into: the controller's, for a 1-bit page or not.
    virtual PixelSize thumbnailBox(bool isBW) = 0;
    virtual void progress(int32_t done, int32_t total) = 0;
    virtual void reloadPageBrowser() = 0;
    virtual void showErrorPanel(std::exception_ptr error) = 0;
    // The run ended: clear the edit state, rebuild the preview, re-open
    // the open group for the shown page and close the progress window.
    virtual void finish() = 0;
    // The pause before and after a run, so the progress window is seen.
    virtual void pause(double seconds) = 0;
};

class PageEditEngine {
public:
    // --- Operation texts --------------------------------------------------
    // Brightness, then grey or black-and-white, from the custom values or the
    // typical sample; with a page, marks what the operation converts it to.
    static std::string imageProcString(const EditImageInfoModel& edit, ImageInfoModel* page);
    static std::string imageTransformString(const EditImageInfoModel& edit);
    static std::string imageRotateString(const EditImageInfoModel& edit);
    static std::string imageResizeString(int32_t width, int32_t height);

    // The trims of `edit`'s crop on a page of `width` x `height` pixels: at
    // least 60 pixels (never more than the page) kept on each side, inside the page.
    static void fillTrims(EditImageInfoModel& edit, int32_t width, int32_t height);

    // --- Pictures -----------------------------------------------------------
    // `picture` run through `operations`: a new picture that owns its
    // pixels; none for no picture or no text, or when the engine refuses.
    // Throws "Err_MemFullError" when the picture cannot be wrapped.
    static BitmapRef createImageWithImageAndParam(const BitmapRef& picture,
                                                  const std::optional<std::string>& operations);
    // Fitted into `box` keeping its ratio (growing or shrinking, whole
    // pixels, at least 1); none for no picture.
    static BitmapRef resizeImage(const BitmapRef& picture, PixelSize box);
    // The size `size` takes fitted into `box` keeping its ratio.
    static PixelSize fitKeepRatio(PixelSize size, PixelSize box, bool mayGrow);

    // The full-size page: its edited file when there is one, else its raw data.
    static ImageRep imageRepByImageInfoModel(const ImageInfoModel* page);
    // The depth the edit controls treat the shown page as: 24 for no page.
    static int32_t curPreDispImageBpp(const ImageInfoModel* page);
    // The page's edited-file path from the number of its raw file.
    static std::string editedPathFor(const ImageInfoModel& page);

    static BitmapRef bitmapFromRep(const ImageRep& rep);
    static ImageRep repFromBitmap(const Bitmap& bitmap);

    // --- Editing runs (their own thread) ---------------------------------
    static void executeAllImageProcess(PageEditHost& host, EditImageInfoModel& edit);
    static void revertOriginImages(PageEditHost& host);
    // One page of an apply: false when the operation skips the page.
    static bool applyToPage(PageEditHost& host, int64_t index, EditImageInfoModel& edit);
};

} // namespace pgw
