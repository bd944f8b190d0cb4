/*
 * Draws one key slot, converts between key numbers and grid positions for each device model, and
 * passes the slot's picture to UsbManager. A reset or a plugin notice changes the slot's data,
 * then updateThisPixmap composes a preview picture and a pad picture from it. Sending is a
 * separate step: sendThisPixmap or sendPixmapsTogether hands over the image records and emits the
 * same bytes as a data URI. Messages to plugins go through ZRSlotPluginLink and carry the context
 * from getContext, which may first store a new identifier in the slot. Both senders share one lock
 * across all slots.
 */
#include "zractioncanvaslabel.h"

#include "dataformatconversion/dataformatconversion.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "zrkeyimagecomposer.h"
#include "zrmultiactionrun.h"
#include "zrpasswordstore.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrslotpluginlink.h"

#include <QDebug>
#include <QColor>
#include <QMutexLocker>
#include <QPixmap>

namespace {

// One lock for every slot's hand-over of a key image with its refresh command.
QMutex &keyImageHandOverLock()
{
    // Created on the first call, which C++ makes thread-safe, and then shared by every slot.
    // QMutex is not recursive, so code running under this lock must not enter either sender again
    // on the same thread.
    static QMutex lock;
    return lock;
}

// Takes the border colour as bare components, so "0,120,255" becomes rgb(0,120,255) in the style
// sheet.
QString keypadStyle(const char *components)
{
    return QStringLiteral("QLabel {    border-width: 3px;   border-style: solid;   border-color: "
                          "rgb(%1);   border-radius: 15px;   background-color: rgb(35, 35, 35);}")
        .arg(QLatin1String(components));
}

// The key-number layout of a model.
enum class KeyLayout {
    // No known layout: every position then maps to -1 and every key to (-1, -1).
    None,
    FiveByThree,
    FiveByThreeSideColumn,
    ThreeByFive,
    Beno,
    ThreeByTwo,
    FourByThree
};

// Matches the whole model name, case included. Both conversion functions choose their formula from
// this result, so a new model needs to be entered only here if it fits an existing layout.
KeyLayout keyLayoutOf(const QString &model)
{
    // Keys 16 to 18 are the side column (information keys, knobs) that only
    // these models have; the canvas lays them out in column 5.
    static const QStringList sideColumn = {
        QStringLiteral("Corvalinth[K15S]"), QStringLiteral("DV-B7703A"), QStringLiteral("VXK310"),
        QStringLiteral("VXK310E"),          QStringLiteral("VXK310R"),   QStringLiteral("TR270"),
        QStringLiteral("Corvalinth[K15M]")};
    static const QStringList fiveByThree = {QStringLiteral("Corvalinth[K15]"),
                                            QStringLiteral("DV-B7701"),
                                            QStringLiteral("Corvalinth[K15V2]"),
                                            QStringLiteral("QuillRevaOne"),
                                            QStringLiteral("Q3"),
                                            QStringLiteral("ZM42"),
                                            QStringLiteral("Corvalinth[K17]")};
    if (sideColumn.contains(model))
        return KeyLayout::FiveByThreeSideColumn;
    if (fiveByThree.contains(model))
        return KeyLayout::FiveByThree;
    if (model == QLatin1String("Corvalinth[K19]") || model == QLatin1String("VXK620"))
        return KeyLayout::ThreeByFive;
    if (model == QLatin1String("BENO"))
        return KeyLayout::Beno;
    if (model == QLatin1String("Corvalinth[K19A]"))
        return KeyLayout::ThreeByTwo;
    if (model == QLatin1String("Corvalinth[J05]") || model == QLatin1String("Corvalinth[J07]") ||
        model == QLatin1String("W4"))
        return KeyLayout::FourByThree;
    return KeyLayout::None;
}

// Row-major grids: key = columns * row + column + 1.
bool rowMajorGrid(KeyLayout layout, int &columns, int &rows)
{
    // Covers only the regular part of a layout. The side column shares the 5 by 3 grid, so callers
    // must handle column 5 and keys 16 to 18 before they come here.
    switch (layout) {
    case KeyLayout::FiveByThree:
    case KeyLayout::FiveByThreeSideColumn:
        columns = 5;
        rows = 3;
        return true;
    case KeyLayout::ThreeByFive:
        columns = 3;
        rows = 5;
        return true;
    case KeyLayout::ThreeByTwo:
        columns = 3;
        rows = 2;
        return true;
    case KeyLayout::FourByThree:
        columns = 4;
        rows = 3;
        return true;
    // Beno and None end here with columns and rows left untouched, so callers must test the result
    // before using them.
    default:
        return false;
    }
}

} // namespace

// The mutex is held through a shared pointer, so whoever keeps a copy of that pointer can still
// use the mutex after the label is destroyed.
ZRActionCanvasLabel::ZRActionCanvasLabel(QWidget *parent)
    : QLabel(parent), multiActionMutex(std::make_shared<QMutex>())
{
    tmpBackgroundImageRect = QRect();
    setFocusPolicy(Qt::StrongFocus);
    // The pixmap is stretched to the label's size, so a picture composed at the device's key size
    // still fills the slot on the canvas.
    setScaledContents(true);
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setAcceptDrops(true);
    setFrameShape(QFrame::Box);
    changeStyles(false);
    onClickStyles = false;
    resetActionData();
    // The slot listens to its own signal, so emitting sigDeleteThisAction is enough to start
    // requestDeleteAction.
    connect(this, &ZRActionCanvasLabel::sigDeleteThisAction, this,
            &ZRActionCanvasLabel::requestDeleteAction);
}

ZRActionCanvasLabel::~ZRActionCanvasLabel()
{
    // The stop waits a bounded time; a worker still busy after it ends on its
    // own and holds nothing of this slot.
    stopPerformMultiAction();
}

// ---- Styles ----

void ZRActionCanvasLabel::setController(const QString &value)
{
    controller = value;
    changeStyles(false);
}

// The pressed state changes the look of Keypad, Information and Knob slots only; SecondaryScreen
// stays transparent either way. Any other controller value leaves the current style sheet in
// place.
void ZRActionCanvasLabel::changeStyles(bool clicked)
{
    if (controller == QLatin1String("Keypad")) {
        setStyleSheet(keypadStyle(clicked ? "0,120,255" : "71,71,71"));
    } else if (controller == QLatin1String("Information") || controller == QLatin1String("Knob")) {
        setStyleSheet(
            clicked
                ? QStringLiteral("QLabel { border: none; background-color: rgb(0, 0, 0); }")
                : QStringLiteral("QLabel { border: none; background-color: rgb(20, 20, 20); }"));
    } else if (controller == QLatin1String("SecondaryScreen")) {
        setStyleSheet(QStringLiteral("QLabel { border: none; background-color: transparent; }"));
    }
}

void ZRActionCanvasLabel::changeToClickStyles()
{
    changeStyles(true);
    onClickStyles = true;
}

void ZRActionCanvasLabel::changeToReleaseStyles()
{
    changeStyles(false);
    onClickStyles = false;
}

// ---- Key numbers ----

int ZRActionCanvasLabel::locationOnModel(const QString &model, int columnValue, int rowValue)
{
    const KeyLayout layout = keyLayoutOf(model);
    if (layout == KeyLayout::Beno) {
        if (columnValue < 0 || columnValue > 4 || rowValue < 0 || rowValue > 2)
            return -1;
        // Keys run up each column from the bottom, and the columns run left to right. Column 0,
        // row 2 is key 1, column 0, row 0 is key 3, and column 4, row 0 is key 15.
        return 3 * columnValue + (2 - rowValue) + 1;
    }
    // Must come before the grid check, which would reject column 5. Row 1 gives key 17; a row
    // outside 0 to 2 falls through and ends as -1.
    if (layout == KeyLayout::FiveByThreeSideColumn && columnValue == 5 && rowValue >= 0 &&
        rowValue <= 2)
        return 16 + rowValue;
    int columns = 0;
    int rows = 0;
    if (!rowMajorGrid(layout, columns, rows))
        return -1;
    // Without the column check a position would wrap into the next row: on a 5 by 3 grid, column
    // 5, row 0 would compute to 6, which is the key at column 0, row 1.
    if (columnValue < 0 || columnValue >= columns || rowValue < 0 || rowValue >= rows)
        return -1;
    // On a 5 by 3 grid, column 2, row 1 gives 5 * 1 + 2 + 1 = 8.
    return columns * rowValue + columnValue + 1;
}

// The inverse of locationOnModel for every layout; change the two together, or a slot's key number
// and its coordinates no longer agree.
QPoint ZRActionCanvasLabel::coordinatesOnModel(const QString &model, int key)
{
    const KeyLayout layout = keyLayoutOf(model);
    if (layout == KeyLayout::Beno) {
        if (key < 1 || key > 15)
            return {-1, -1};
        // Key 15 gives column 14 / 3 = 4 and row 2 - 14 % 3 = 0.
        return {(key - 1) / 3, 2 - (key - 1) % 3};
    }
    if (layout == KeyLayout::FiveByThreeSideColumn && key >= 16 && key <= 18)
        return {5, key - 16};
    int columns = 0;
    int rows = 0;
    if (!rowMajorGrid(layout, columns, rows))
        return {-1, -1};
    if (key < 1 || key > columns * rows)
        return {-1, -1};
    // On a 5 by 3 grid, key 8 gives column 7 % 5 = 2 and row 7 / 5 = 1.
    return {(key - 1) % columns, (key - 1) / columns};
}

// The model is looked up on each call, so the same position can give another key number once the
// current device changes.
int ZRActionCanvasLabel::getLocationByCoordinates(int columnValue, int rowValue)
{
    return locationOnModel(Utilities::getCurrentDevice(), columnValue, rowValue);
}

int ZRActionCanvasLabel::getLocationByCoordinates(const QPoint &position)
{
    return getLocationByCoordinates(position.x(), position.y());
}

int ZRActionCanvasLabel::getLocationByCoordinates(const QString &coordinates)
{
    // Expects "column,row". Empty parts are kept so that a doubled comma counts: "1,,2" splits
    // into three parts and is refused with -1.
    const QStringList parts = coordinates.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return -1;
    return getLocationByCoordinates(parts.at(0).toInt(), parts.at(1).toInt());
}

QPoint ZRActionCanvasLabel::getCoordinatesByLocation(int key)
{
    return coordinatesOnModel(Utilities::getCurrentDevice(), key);
}

// ---- Reset and plugin notices ----

void ZRActionCanvasLabel::resetActionData()
{
    multiActionCurrentItemIndex = -1;
    // The run is stopped before the action data it belongs to is replaced below.
    stopPerformMultiAction();
    propertyInspectorContext.clear();
    tmpDisplayString.clear();
    tmpDisplayImageData.clear();
    target = 0;
    // The slot keeps its key number through a reset, and its position is derived again from it. A
    // key the current model lacks gives -1 for both column and row.
    const QPoint position = getCoordinatesByLocation(location);
    column = position.x();
    row = position.y();

    actionData = ActionData();
    actionData.Coordinates = ActionData::coordinatesText(column, row);
    QJsonObject state;
    state.insert(QStringLiteral("Image"), QString());
    state.insert(QStringLiteral("MultiActionImage"), QString());
    state.insert(QStringLiteral("Name"), QString());
    state.insert(QStringLiteral("Title"), QString());
    state.insert(QStringLiteral("ShowTitle"), true);
    state.insert(QStringLiteral("TitleColor"), QStringLiteral("#ffffff"));
    state.insert(QStringLiteral("TitleAlignment"), QStringLiteral("bottom"));
    state.insert(QStringLiteral("FontFamily"), Utilities::getSoftwareDefaultFontFamily());
    state.insert(QStringLiteral("FontStyle"), QStringLiteral("Regular"));
    state.insert(QStringLiteral("FontSize"), 8);
    state.insert(QStringLiteral("FontUnderline"), false);
    // A reset slot has exactly one state, so index 0 is valid for the title getters.
    actionData.States = QJsonArray{state};

    pluginFilePath.clear();
    fileInformation = FileInformation();
    pluginRemoved = false;
    // Only recomposes the picture; nothing is sent to the pad here, so a caller that wants the pad
    // to follow must send it as well.
    updateThisPixmap();
}

void ZRActionCanvasLabel::thePluginHaveBeenRemoved(bool removed, bool notify)
{
    // A slot without an action is never marked, even when removed is true. The flag is set before
    // the picture is recomposed below.
    pluginRemoved = removed && haveAction();
    // Without notify the plugin hears nothing and only the pictures are refreshed. With it, a
    // removal reports the disappearance, and a return reports the appearance first and the title
    // parameters after it.
    if (notify && removed) {
        emit sigWillDisappearForPrivatePluginAction(getActionUUID(), getContext());
        willDisappear();
    } else if (notify) {
        emit sigWillAppearForPrivatePluginAction(getActionUUID(), getContext(), getSettings());
        willAppear();
        titleParametersDidChange();
    }
    updateThisPixmap();
    sendThisPixmap();
    emit tryToUpdateChoosingLabelPixmap();
}

// With an item of a multi-action selected this is the item's UUID, not the slot's own. An item
// without that field gives an empty string.
QString ZRActionCanvasLabel::getActionUUID() const
{
    if (itemSelected())
        return selectedItem().value(QLatin1String("UUID")).toString();
    return actionData.UUID;
}

QJsonObject ZRActionCanvasLabel::getSettings() const
{
    return itemAwareSettings();
}

QString ZRActionCanvasLabel::getContext()
{
    // Tests the slot's own UUID, not the selected item's: an empty slot gets an empty context and
    // no identifier is stored for it.
    if (actionData.UUID.isEmpty())
        return {};
    if (getActionID().isEmpty()) {
        // An item index past the end reads as an empty item: it gets no
        // identifier, since storing one would append an item.
        if (itemSelected() && multiActionCurrentItemIndex >= actionData.Actions.size())
            return {};
        // The identifier is assigned on first use, which is why this getter is not const and can
        // change the slot's data.
        setActionID(ZRProfileManager::instance()->getTheUniqueActionID());
    }
    QString context = getActionID();
    // The context is the identifier without its dashes, so "12-ab" becomes "12ab"; the stored
    // identifier keeps them.
    context.remove(QLatin1Char('-'));
    return context;
}

void ZRActionCanvasLabel::willAppear()
{
    // Fetched in a statement of its own because getContext may store an identifier, and C++ does
    // not fix the order in which call arguments are evaluated. The settings and state are thus
    // read after that change.
    const QString context = getContext();
    ZRSlotPluginLink::willAppear(getActionUUID(), context, getSettings(), column, row, getState(),
                                 isInMultiAction());
}

void ZRActionCanvasLabel::willDisappear()
{
    const QString context = getContext();
    ZRSlotPluginLink::willDisappear(getActionUUID(), context, getSettings(), column, row,
                                    getState(), isInMultiAction());
}

void ZRActionCanvasLabel::titleParametersDidChange()
{
    const QString context = getContext();
    const QColor color = getTitleColor(0);
    ZRSlotPluginLink::titleParametersDidChange(
        getActionUUID(), context, getSettings(), column, row, getState(), getTitle(0),
        getTitleFontFramily(0), getTitleFontSize(0), getTitleItalicState(0), getTitleBoldState(0),
        getTitleUnderlineState(0), getShowTitleState(0), getTitleAlignment(0),
        color.name(QColor::HexRgb));
}

// ---- Key image ----

void ZRActionCanvasLabel::updateThisPixmap()
{
    // The settings are read once, so the model remembered in composedModel is the one whose key
    // size both pictures are composed at.
    const Utilities::KeyImageSettings settings = Utilities::getKeyImageSettings();
    composedModel = settings.model;
    const QSize size = getDeviceSize(settings.model, settings.largeIcon);
    composedImage = composeKeyImage(KeyImageAudience::Software, true, size);
    // Only a plugin's target makes the pad's picture differ from the preview.
    composedDeviceImage =
        target == 0 ? composedImage : composeKeyImage(KeyImageAudience::Pad, true, size);
    // Only the label's pixmap gets rounded corners, with the same radius of 15 as the keypad
    // border; both stored pictures keep their square corners.
    setPixmap(QPixmap::fromImage(ZRKeyImageComposer::roundedCorners(composedImage, 15, 15)));
}

void ZRActionCanvasLabel::sendThisPixmap()
{
    // Held until the record and its finish command are handed over, so another slot's record
    // cannot slip in between them.
    QMutexLocker locker(&keyImageHandOverLock());
    if (sendImageState != SendImageOn)
        return;
    // While the key is held down the scaled picture is sent instead, and the signal below carries
    // those same bytes.
    const ImageStruct record =
        isKeyDown ? getThisScaledImageDataStruct() : getThisImageDataStruct();
    if (record.data.isEmpty())
        return;
    QList<ImageStruct> items{record};
    // The finish command travels in the same list as the image; a SecondaryScreen image goes
    // without one.
    if (controller != QLatin1String("SecondaryScreen"))
        items.append(UsbManager::instance()->getFinishCommand());
    UsbManager::instance()->addSendData(items);
    emit sigSendImageData(actionData.ActionID, column, row,
                          DataFormatConversion::toKeyImageDataUri(record.data));
}

// ---- Two key images at once ----

void ZRActionCanvasLabel::sendPixmapsTogether(ZRActionCanvasLabel *first,
                                              ZRActionCanvasLabel *second)
{
    QList<QPair<ZRActionCanvasLabel *, QByteArray>> sent;
    {
        // Under the hand-over lock, so that no other key's record comes
        // between them; the signals go out after it is released.
        QMutexLocker locker(&keyImageHandOverLock());
        // Both records are gathered into one list and share a single finish command instead of
        // having one each.
        QList<ImageStruct> items;
        for (ZRActionCanvasLabel *slot : {first, second}) {
            if (!slot || slot->sendImageState != SendImageOn)
                continue;
            const ImageStruct record = slot->getThisImageDataStruct();
            // A slot with no data, or with sending switched off, is skipped without holding back
            // the other one.
            if (record.data.isEmpty())
                continue;
            items.append(record);
            sent.append({slot, record.data});
        }
        if (items.isEmpty())
            return;
        if (first->controller != QLatin1String("SecondaryScreen"))
            items.append(UsbManager::instance()->getFinishCommand());
        UsbManager::instance()->addSendData(items);
    }
    // The bytes were kept with their slot, so the signals report exactly what was handed over, in
    // the same order.
    for (const auto &[slot, bytes] : std::as_const(sent))
        emit slot->sigSendImageData(slot->actionData.ActionID, slot->column, slot->row,
                                    DataFormatConversion::toKeyImageDataUri(bytes));
}
