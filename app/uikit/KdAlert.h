// The skinned alert: an image chosen by the alert's style, a message, an
// information text and coloured buttons on the alert background, laid out by
// its own rules. Its modal run answers 1 for the first button, 0 for the
// second and -1 for the third, and is announced before and after with
// "kKdAlertRunModalNotification".
#pragma once

#include "KdButton.h"
#include "KdFlatWindow.h"
#include "KdStaticLabel.h"
#include "ui/Image.h"

#include <QString>

#include <memory>
#include <set>
#include <string_view>

inline constexpr std::string_view kKdAlertRunModalNotification = "kKdAlertRunModalNotification";
inline constexpr std::string_view kIsStartRunmodalKey = "IsStartRunmodalKey";

class KdAlert {
public:
    enum Style : int32_t { kWarning = 0, kInformational = 1, kCritical = 2 };

    // The factory of the platform's alert: a headline, up to three button
    // titles (an empty first title gives "OK", an empty second or third no
    // button) and an informative text.
    struct AlertWithMessageTextArgs {
        QString message{};
        QString defaultButton{};
        QString alternateButton{};
        QString otherButton{};
        QString informativeText{};
    };
    static std::unique_ptr<KdAlert> alertWithMessageText(const AlertWithMessageTextArgs& args);

    KdAlert();
    ~KdAlert();
    // Whether `object` (a notification's object) is an alert that exists.
    // Main thread only.
    static bool isAlert(const void* object);

    KdAlert(const KdAlert&) = delete;
    KdAlert& operator=(const KdAlert&) = delete;

    void setMessageText(const QString& text);
    void setInformativeText(const QString& text);
    int32_t alertStyle() const { return mStyle; }
    void setAlertStyle(int32_t style) { mStyle = style; }
    KdButton* addButtonWithTitle(const QString& title);
    const QList<KdButton*>& buttons() const { return mButtons; }

    KdAlertWindow* window() const { return mPanel; }
    KdStaticLabel* messageField() const { return mMessageField; }
    KdStaticLabel* informationField() const { return mInformationField; }
    QWidget* imageView() const;
    // "bmp_caution.png" for the critical, warning and informational
    // styles, none for any other.
    static const char* imageNameForStyle(int32_t style);

    // Lays out image, texts and buttons by the alert's rules.
    void layout();
    // Lays out, shows the alert centred on the screen and runs it modally.
    int runModal();

private:
    class ImageView;
    static std::set<const void*>& liveAlerts();

    KdAlertWindow* mPanel;
    ImageView* mImageView;
    KdStaticLabel* mMessageField;
    KdStaticLabel* mInformationField;
    QList<KdButton*> mButtons;
    int32_t mStyle = kWarning;
};
