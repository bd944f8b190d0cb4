#pragma once

#include <QString>

// What the key canvas knows about each pad model: which of its slots a model
// shows and in which order (the slot list), the pad's key number for each list
// index, how a reported key number is read, the controller kind and size of
// each slot, and how the model's key events are decoded.
namespace ZRCanvasModels {

// The families of key event decoding.
enum class Family {
    None,           // events are not decoded
    Keys15,         // 15 keys; three models report press and release separately
    Keys18,         // 15 keys and three information keys
    KnobGrid,       // 12 keys, 6 knobs and function keys
    Keys15Extras,   // 15 keys; the secondary-screen model also has two screen keys
    PageKeys,       // 6 keys and two page keys
    AnimatedDisplay // 12 keys and three display-mode keys
};

struct Layout
{
    int rows = 0;            // rows of the 5 x 5 grid shown
    int columns = 0;         // columns of each row shown
    bool leftColumn = false; // the left side column follows the grid
    bool rightColumn = false;
    bool pageBar = false;
    bool secondaryScreen = false; // the list is the secondary-screen widget's
    int slotSize = 76;
    bool known = false; // false: the model shows no slots
};

Layout layoutOf(const QString &model);
Family familyOf(const QString &model);

// Slot list index -> the pad's key number.
int deviceLocation(const QString &model, int index);
// Reported key number -> the key number of the slot it stands for.
int softwareLocation(const QString &model, int key);
// "Keypad", "Information" or "Knob" for slot list index `index`.
QString controllerOf(const QString &model, int index);

// The models that report a key's press (code 1) and release (code 0) apart.
bool reportsReleases(const QString &model);
// The animated-display models with their display-mode selector.
bool isAnimatedDisplayModel(const QString &model);
// The models whose redraw always ends with the refresh command.
bool alwaysRefreshes(const QString &model);

} // namespace ZRCanvasModels
