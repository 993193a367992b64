// The panel tiles of the three panel browsers: rendering a panel model into
// its image (kept in the model's `dispImage`), the panel icons with their
// cache, and the frames a cell gives its image, title and hover tools.
// Geometry is y-up: origin at the bottom-left of the panel or of the
// browser's document, as the tile layout tables are written.  Main thread only.
#pragma once

#include "app/foundation/InputModel.h"
#include "app/foundation/JobModel.h"
#include "app/foundation/OutputModel.h"
#include "app/foundation/PanelModel.h"
#include "app/foundation/Value.h"
#include "ui/Image.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pgw {

enum PanelType : int32_t {
    kPanelTypeNone = -1,
    kPanelTypeInput = 0,
    kPanelTypeOutput = 1,
    kPanelTypeJob = 2
};

// 0 input, 1 output, 2 job by the model's class; -1 for none or a page item.
int32_t panelTypeOf(const PanelModel* model);

// The plug-in host's answer for a plug-in ID and a value type (1 title,
// 2 description, 4 icon, 10 shows the file-type setting); none when the
// plug-in is not loaded or gives no answer.
using PluginValueQuery = std::function<std::optional<Value>(const std::string& pluginID, int32_t type)>;

// A pgw image reference turned into pixels: the application's artwork by
// name, an image file, or the desktop's icon of a file; null when none.
qx::ui::ImageRef imageForRef(const OptImage& ref);

// What the panel images ask of the application beyond the models.
struct PanelImageContext {
    PluginValueQuery pluginValue;
    // The scanner has several job buttons (their number is drawn by the badge).
    std::function<bool()> isSupportedMultiDeviceBtns;
};

class PanelIBCell {
public:
    static constexpr double kIconBox = 68.0;

    // Process-wide, like the controller class the panels ask.
    static void setContext(PanelImageContext context);
    static const PanelImageContext& context();

    // --- Rendering (class operations) ---------------------------------
    static QSizeF makePanelSize(const PanelModel* model, int32_t panelSizeType);
    // The panel outline in y-up coordinates: three corners of radius 4 and
    // the bottom-right one of radius 19.
    static QPainterPath contentsPathWithFrame(const QRectF& frame);
    // The tile at `scale` pixels per point; a null image for no model or a zero size.
    static QImage contentsForPanel(const PanelModel* model, int32_t panelSizeType, qreal scale = 1.0);
    // Renders at the primary screen's density and stores the tile and its
    // size type in the model; leaves it as it was when nothing was rendered.
    static void createPanelImage(PanelModel* model, int32_t panelSizeType);
    template <class Panel>
    static void createPanelImageWithList(const std::vector<std::shared_ptr<Panel>>& list,
                                         int32_t panelSizeType) {
        for (const auto& panel : list) {
            createPanelImage(panel.get(), panelSizeType);
        }
    }
    static qx::ui::ImageRef getInputIcon(const InputModel* model);
    static qx::ui::ImageRef getOutputIcon(const OutputModel* model);
    static void clearIconCache();
    static size_t iconCacheCount();

    // The plug-in's answer of a value type as text or as a switch; none
    // (false) without an answer of that kind.
    static std::optional<std::string> pluginString(const std::string& pluginID, int32_t type);
    static bool pluginSwitch(const std::string& pluginID, int32_t type);
    // The output's file-format badge is drawn: no plug-in takes its files,
    // or the plug-in shows the file-type setting.
    static bool showsFileFormatBadge(const OutputModel& output);
    // A tile's pixels as a model keeps them (32-bit RGBA), and back.
    static BitmapRef bitmapFromImage(const QImage& image);
    static QImage imageFromBitmap(const BitmapRef& bitmap);

    // --- Cell geometry ----------------------------------------------------
    // `frameworkImageFrame`: the area the browser gives the cell, y-up.
    PanelIBCell(const PanelModel* item, QRectF frameworkImageFrame);

    QRectF imageFrame() const;
    QRectF titleFrame() const;
    QRectF selectionFrame() const;
    QRectF editButtonFrame() const;
    QRectF continueScanButtonFrame() const;
    QRectF imageProcessButtonFrame() const;

    static int32_t titleInset(const PanelModel* model, int32_t sizeType);

private:
    QRectF offset(const QRectF& r) const;

    const PanelModel* item_;
    QRectF frameworkFrame_;
    int32_t sizeType_;
    QSizeF size_;
};

// The tile tables, by size type.
namespace panel_tables {
inline constexpr std::array<int32_t, 3> sInputIconOffs{31, 36, 62};
inline constexpr std::array<int32_t, 3> sOutputIconOffs{31, 36, 52};
inline constexpr std::array<int32_t, 3> sTitleOffsX{7, 7, 16};
inline constexpr std::array<int32_t, 3> sJobTitleOffsX{22, 64, 68};
inline constexpr std::array<int32_t, 3> sTitleOffsY{12, 15, 22};
inline constexpr std::array<int32_t, 3> sJobIconOffsX{18, 41, 52};
inline constexpr std::array<int32_t, 3> sJobOutputIconGap{10, 24, 24};
// By output count (1 to 3), then size type.
inline constexpr std::array<std::array<int32_t, 3>, 3> sJobIconOffsY{
    {{31, 36, 52}, {70, 89, 105}, {109, 128, 144}}};
inline constexpr std::array<std::array<int32_t, 3>, 3> sJobIconArrowOffsY{
    {{55, 60, 76}, {95, 114, 130}, {134, 153, 169}}};
// The device's job buttons; a button's number is its 1-based position.
inline constexpr std::array<int32_t, 9> scanBtnStatusList{1, 2, 4, 8, 16, 32, 64, 128, 256};
// The face colours of a selected and of a plain tile.
inline constexpr uint32_t kSelectedFace = 0xFFF9E4;
inline constexpr uint32_t kPlainFace = 0xFFFFFF;
// Image parts of the skin's toggle row for the two job switches.
inline constexpr uint32_t kContinueScanRow = 10;
inline constexpr uint32_t kImageProcessRow = 11;
} // namespace panel_tables

} // namespace pgw
