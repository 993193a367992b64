// The browser of one panel list (input, output or job panels): a panel
// selection of its own kept in the models' `isSelected` marks with a limit
// for Ctrl-clicks, the click notification that starts a job, renaming a
// panel in place by clicking its title, and the hover tools over the panel
// under the pointer.
#pragma once

#include "KdIBView.h"
#include "PanelIBCell.h"
#include "app/foundation/PanelClickNotification.h"

#include <QPointer>

#include <array>
#include <cstdint>
#include <limits>

class KdTextField;
class KdToolButton;

namespace pgw {

// The index a click names when there is no panel (Space on no selection).
inline constexpr int64_t kClickCellNoIndex = std::numeric_limits<int64_t>::max();

class PanelIBView : public KdIBView {
    Q_OBJECT

public:
    // The hover tools, in the order of their table.
    enum Tool { kToolEdit = 0, kToolContinueScan = 1, kToolImageProcess = 2 };
    // The title editor opens this long after a click in a title.
    static constexpr double kFieldEditorDelay = 0.2;
    static constexpr int32_t kTitleMaxLength = 40;

    explicit PanelIBView(QWidget* parent = nullptr);
    ~PanelIBView() override;

    int32_t selectableNumber() const { return selectableNumber_; }
    void setSelectableNumber(int32_t n) { selectableNumber_ = n; }

    // The panel selection: the items whose model is marked selected.
    IndexSet cellSelectionIndexes() const;
    // Marks exactly `indexes`; re-renders the panels whose mark changed and
    // reloads when any did.
    void setCellSelectionIndexes(const IndexSet& indexes);

    PanelIBCell cellAtIndex(int64_t index) const;

    void showTools(int64_t index);
    // Removes the tools from `browser`, or from wherever they are for null.
    static void hideTools(PanelIBView* browser);
    // The tool buttons as they are now; null until a cell made them.
    static KdToolButton* toolButton(Tool tool);
    // The browser and item the tools stand over; null and -1 when hidden.
    static PanelIBView* toolsBrowser();
    int64_t toolsIndex() const { return toolsIndex_; }

    // Opens the title editor over the panel's title (the 0.2 s request calls it).
    void showFieldEditor(int64_t index);
    // Ends editing: stores the trimmed title, re-renders and reloads.  Always true.
    static bool hideFieldEditor();
    static KdTextField* fieldEditor();

    void updateMouseByMove(QPointF viewportPoint);
    // Tool tips are asked for when they show; kept for the callers' sake.
    void recalcToolTipArea() {}

    void reloadData() override;

    // The cells' tool actions.
    void cellEditAction(int64_t index);
    void toggleContinueScan(int64_t index);
    void toggleImageProcessing(int64_t index);

protected:
    void drawCell(QPainter& p, int64_t index, const PanelModel& item) override;
    QPixmap draggedImage(int64_t index) const override;
    void frameDidChange() override;
    void didScroll() override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void postClick(int64_t index);
    void toggleJobSwitch(int64_t index, bool JobModel::*field);
    void placeTools();
    KdToolButton* makeTool(Tool tool, int64_t index);

    int32_t selectableNumber_ = 0;
    int64_t toolsIndex_ = kNotFound;
    int64_t editorIndex_ = kNotFound;
};

} // namespace pgw
