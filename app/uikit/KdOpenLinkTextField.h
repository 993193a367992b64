// A clickable label that stands for the files an output setting wrote: a
// click sends its action with the label, whose output setting the receiver reads.
#pragma once

#include <QLabel>

#include <functional>
#include <memory>

namespace pgw {
class OutputModel;
}

class KdOpenLinkTextField : public QLabel {
public:
    using Action = std::function<void(KdOpenLinkTextField*)>;

    explicit KdOpenLinkTextField(const QString& text = {}, QWidget* parent = nullptr);

    std::shared_ptr<pgw::OutputModel> outputModel() const { return mOutputModel; }
    void setOutputModel(std::shared_ptr<pgw::OutputModel> model) { mOutputModel = std::move(model); }
    // The target's action; none sends nothing.
    void setAction(Action action) { mAction = std::move(action); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<pgw::OutputModel> mOutputModel;
    Action mAction;
};
