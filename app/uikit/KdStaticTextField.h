// The labels of the settings sheets: a static label that takes half of its
// superview's width (less 45) whenever that superview's frame changes, keeps
// the control it names beside it and follows that control's enabled state;
// and the setting title that the skin paints.
#pragma once

#include "KdStaticLabel.h"

#include <QPointer>

class KdStaticTextField : public KdStaticLabel {
public:
    explicit KdStaticTextField(const QString& text = {}, QWidget* parent = nullptr);
    ~KdStaticTextField() override;

    QWidget* relatedObject() const { return mRelatedObject; }
    void setRelatedObject(QWidget* control) { mRelatedObject = control; }

    // Enabled without a related control, else as the control is.
    void syncEnableState();
    // syncEnableState on every static label inside `view`, deepest first.
    static void syncStaticTextInView(QWidget* view);

    // Lays the label and its control out in the superview's width.
    void viewFrameDidChangeForStaticText();
    // What a control pulled back from the edge also leaves free.
    static int standardScrollerWidth();

private:
    QPointer<QWidget> mRelatedObject;
};

// A setting's title, painted by the skin in its square or rounded form.
class KdTitleTextFieldCell : public QLabel {
public:
    explicit KdTitleTextFieldCell(const QString& text = {}, QWidget* parent = nullptr);
    bool isRounded() const { return mIsRounded; }
    void setIsRounded(bool rounded);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool mIsRounded = false;
};
