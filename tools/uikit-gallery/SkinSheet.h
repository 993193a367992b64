// A sheet of skin drawings: one row per control, one column per state.
#pragma once

#include "KdUIDrawFlags.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

struct SkinSheetRow {
    QString label;
    QSizeF size;
    std::function<void(QPainter&, const QRectF&, KdUIDrawFlags)> draw;
    bool statesMatter = true; // else drawn once, in the first column
};

class SkinSheet : public QWidget {
public:
    explicit SkinSheet(std::vector<SkinSheetRow> rows, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<SkinSheetRow> rows_;
};
