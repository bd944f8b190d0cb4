#pragma once

#include <QRect>
#include <QString>

class QWidget;

// Small static helpers of the screen-capture tool: size multipliers relative
// to a 1920 x 1080 screen, the pointer position, and window helpers.
class CommonHelper
{
public:
    static float &getWindowWidthMultiplyingPower();
    static float &getWindowHeightMultiplyingPower();
    // Recomputes both multipliers from the primary screen (width / 1920,
    // height / 1080) and returns them as (width, height).
    static QPair<float, float> upWindowSizeMultiplyingPower();
    // Write the pointer's global position into the rectangle's left and top
    // and leave its right and bottom; they detect no window and return false.
    static bool getSmallestWindowFromCursor(QRect &rect);
    static bool getCurrentWindowFromCursor(QRect &rect);
    static void setStyle(const QString &styleFile);
    static void setLanguagePack(const QString &languageFile);
    static void moveCenter(QWidget *widget, QRect rect);

private:
    static float widthMultiplyingPower_;
    static float heightMultiplyingPower_;
};
