/*
 * Keeps the per-state data of a slot's action: images, names and the look of the title. States
 * form a JSON array, and stateOf() returns an empty object for an index outside it, so readers end
 * up with their defaults instead of failing. Title setters write the same value into every state,
 * then call titleParametersDidChange() and storeAction(), while an image is set for one state.
 * Image, name and title text are read through getStates(), but the title style comes from the
 * action's own States.
 */
#include "zractioncanvaslabel.h"

#include "utilities/utilities.h"
#include "zrslotpluginlink.h"

#include <tuple>
#include <QDebug>
#include <QColor>

namespace {

// Both bounds are checked here, so callers may pass a State from stored data without a test of
// their own.
QJsonObject stateOf(const QJsonArray &states, int index)
{
    if (index < 0 || index >= states.size())
        return {};
    return states.at(index).toObject();
}

// Writes one key into every state of the array.
QJsonArray withEveryState(QJsonArray states, const QString &key, const QJsonValue &value)
{
    for (qsizetype i = 0; i < states.size(); ++i) {
        QJsonObject state = states.at(i).toObject();
        state.insert(key, value);
        states.replace(i, state);
    }
    return states;
}

// The title's look as one state stores it, with the defaults of a state
// that stores none.
QColor titleColorIn(const QJsonObject &state)
{
    // A missing or unreadable color name gives an invalid QColor, which becomes white.
    const QColor color = QColor::fromString(state.value(QLatin1String("TitleColor")).toString());
    return color.isValid() ? color : QColor(QStringLiteral("#ffffff"));
}

QString titleAlignmentIn(const QJsonObject &state)
{
    const QString text = state.value(QLatin1String("TitleAlignment")).toString();
    return text.isEmpty() ? QStringLiteral("bottom") : text;
}

QString titleFamilyIn(const QJsonObject &state)
{
    const QString family = state.value(QLatin1String("FontFamily")).toString();
    return family.isEmpty() ? Utilities::getSoftwareDefaultFontFamily() : family;
}

QString titleFontStyleIn(const QJsonObject &state)
{
    return state.value(QLatin1String("FontStyle")).toString();
}

// The size may be stored as a number or as text: 12 and "12" both give 12. A missing value, an
// empty text or one like "abc" comes out as 0 and then as 8.
int titleFontSizeIn(const QJsonObject &state)
{
    const QJsonValue value = state.value(QLatin1String("FontSize"));
    int size = 0;
    if (value.isString() && !value.toString().isEmpty())
        size = value.toString().toInt(nullptr, 10);
    else
        size = value.toInt(0);
    return size == 0 ? 8 : size;
}

bool titleUnderlineIn(const QJsonObject &state)
{
    return state.value(QLatin1String("FontUnderline")).toBool(false);
}

// The result must contain the words "Bold" and "Italic" as written here, because the readers
// search the stored style for them. "Bold Italic" therefore reads as both.
QString fontStyleText(bool bold, bool italic)
{
    if (bold && italic)
        return QStringLiteral("Bold Italic");
    if (bold)
        return QStringLiteral("Bold");
    if (italic)
        return QStringLiteral("Italic");
    return {};
}

} // namespace

// ---- Images ----

QString ZRActionCanvasLabel::getImage(int state) const
{
    return stateOf(getStates(), state).value(QLatin1String("Image")).toString();
}

void ZRActionCanvasLabel::setImage(const QString &image)
{
    // The state to change is first the selected item's State or the action's, but a "State" in the
    // settings overrides either one.
    int state =
        itemSelected() ? selectedItem().value(QLatin1String("State")).toInt(0) : actionData.State;
    const QJsonObject settings = itemAwareSettings();
    if (settings.contains(QLatin1String("State")))
        state = settings.value(QLatin1String("State")).toInt();
    QJsonArray states = getStates();
    // Stands before the removal of the old image, so a state outside the array leaves everything
    // as it was.
    if (state < 0 || state >= states.size())
        return;
    tryToRemoveOldImage();
    QJsonObject object = states.at(state).toObject();
    object.insert(QStringLiteral("Image"), image);
    states.replace(state, object);
    // With an item selected the new states go into that item, and the action's own States stay
    // unchanged.
    if (itemSelected()) {
        QJsonObject item = selectedItem();
        item.insert(QStringLiteral("States"), states);
        setMultiActionItemData(item, multiActionCurrentItemIndex);
        return;
    }
    actionData.States = states;
    storeAction();
}

// Tells whether the current image differs from the one in the plugin's manifest. A State beyond
// the manifest's states has nothing to compare with and counts as resettable; with no manifest
// states that already holds for State 0.
bool ZRActionCanvasLabel::canResetImage() const
{
    const QJsonArray manifestStates =
        ZRSlotPluginLink::manifestEntry(actionData.UUID).value(QLatin1String("States")).toArray();
    if (actionData.State >= manifestStates.size())
        return true;
    return stateOf(manifestStates, actionData.State).value(QLatin1String("Image")).toString() !=
           getImage(actionData.State);
}

void ZRActionCanvasLabel::resetImage()
{
    // The action's own states, whatever item is selected.
    const QString customImage = customImagePathOf(
        stateOf(actionData.States, actionData.State).value(QLatin1String("Image")).toString());
    if (!customImage.isEmpty())
        std::ignore = Utilities::deleteFile(customImage);
    bool changed = false;
    // A State equal to the number of states is out of range as well.
    if (actionData.State != 0 &&
        (actionData.State < 0 || actionData.State >= actionData.States.size())) {
        actionData.State = 0;
        changed = true;
    }
    const QJsonArray manifestStates =
        ZRSlotPluginLink::manifestEntry(actionData.UUID).value(QLatin1String("States")).toArray();
    if (!manifestStates.isEmpty()) {
        QJsonArray states = actionData.States;
        // States beyond the manifest's last one keep their image.
        for (qsizetype i = 0; i < states.size() && i < manifestStates.size(); ++i) {
            QJsonObject state = states.at(i).toObject();
            state.insert(QStringLiteral("Image"),
                         manifestStates.at(i).toObject().value(QLatin1String("Image")).toString());
            states.replace(i, state);
        }
        actionData.States = states;
        changed = true;
    }
    if (changed)
        storeAction();
    // The key is redrawn and sent even if nothing had to be stored.
    updateThisPixmap();
    sendThisPixmap();
    emit tryToUpdateChoosingLabelPixmap();
}

QString ZRActionCanvasLabel::getMultimediaActionImage(int index) const
{
    // The position in the table is the action index. Entry 0 is only a placeholder, because its
    // image depends on the controller.
    static const char *const names[] = {
        nullptr,
        "Images/btn_media_play_pause",
        "Images/btn_media_next_track",
        "Images/btn_media_stop",
        "Images/btn_media_mute",
        "Images/btn_media_volume_up",
        "Images/btn_media_volume_down",
        "Images/btn_media_brightness_up",
        "Images/btn_media_brightness_down",
        "Images/btn_media_contrast_up",
        "Images/btn_media_contrast_down",
        "Images/btn_media_eject",
        "Images/btn_media_video_mirror",
        "Images/btn_media_fast_forward",
        "Images/btn_media_rewind",
        "Images/btn_media_kbdbrightness_up",
        "Images/btn_media_kbdbrightness_down",
        "Images/btn_media_kbdbacklight",
        "Images/btn_media_volume",
    };
    if (index == 0)
        return controller == QLatin1String("Knob") ? QStringLiteral("Images/btn_media_volume")
                                                   : QStringLiteral("Images/btn_media_prev_track");
    // Index 22 lies outside the table and shares the image of index 1.
    if (index == 22)
        return QStringLiteral("Images/btn_media_play_pause");
    // The upper bound is the last index of the table, so it has to move along with any name added
    // there. Other indexes give an empty path.
    if (index < 1 || index > 18)
        return {};
    return QString::fromLatin1(names[index]);
}

// Index 0, which is also the default of getDeviceBrightnessActionIndex(), is the increase image;
// an unknown index gives an empty path.
QString ZRActionCanvasLabel::getDeviceBrightnessActionImage(int index)
{
    if (index == 0)
        return QStringLiteral("Images/btn_keybrightness_increase");
    if (index == 1)
        return QStringLiteral("Images/btn_keybrightness_decrease");
    return {};
}

QString ZRActionCanvasLabel::getName(int state) const
{
    return stateOf(getStates(), state).value(QLatin1String("Name")).toString();
}

// ---- Title ----

void ZRActionCanvasLabel::setTitle(const QString &title)
{
    // While user titles are disabled the call changes nothing, neither in the action nor in a
    // selected item.
    if (!actionData.UserTitleEnabled)
        return;
    // A selected item gets the title in its own states and is handed to setMultiActionItemData();
    // titleParametersDidChange() is not called on this path.
    if (itemSelected()) {
        QJsonObject item = selectedItem();
        item.insert(QStringLiteral("States"),
                    withEveryState(item.value(QLatin1String("States")).toArray(),
                                   QStringLiteral("Title"), title));
        setMultiActionItemData(item, multiActionCurrentItemIndex);
        return;
    }
    actionData.States = withEveryState(actionData.States, QStringLiteral("Title"), title);
    titleParametersDidChange();
    storeAction();
}

QString ZRActionCanvasLabel::getTitle(int state) const
{
    return stateOf(getStates(), state).value(QLatin1String("Title")).toString();
}

// Every style setter: the key into every state of the action itself, the
// plugin told, then the action stored.
#define ZR_WRITE_TITLE_STYLE(key, value)                                                           \
    do {                                                                                           \
        actionData.States = withEveryState(actionData.States, QStringLiteral(key), value);         \
        titleParametersDidChange();                                                                \
        storeAction();                                                                             \
    } while (false)

void ZRActionCanvasLabel::setShowTitleState(bool show)
{
    ZR_WRITE_TITLE_STYLE("ShowTitle", show);
}

// The check state means "do not show", hence the inversion: Checked hides the title, Unchecked and
// PartiallyChecked show it. The comparison yields a bool, so the other overload is called.
void ZRActionCanvasLabel::setShowTitleState(const Qt::CheckState &doNotShow)
{
    setShowTitleState(doNotShow != Qt::Checked);
}

// A state that stores nothing, or does not exist, shows its title.
bool ZRActionCanvasLabel::getShowTitleState(int state) const
{
    return stateOf(actionData.States, state).value(QLatin1String("ShowTitle")).toBool(true);
}

void ZRActionCanvasLabel::setTitleColor(const QColor &color)
{
    // Stored as "#rrggbb", which drops the alpha: a half transparent red becomes "#ff0000".
    ZR_WRITE_TITLE_STYLE("TitleColor", color.name(QColor::HexRgb));
}

QColor ZRActionCanvasLabel::getTitleColor(int state) const
{
    return titleColorIn(stateOf(actionData.States, state));
}

void ZRActionCanvasLabel::setTitleAlignment(int flags)
{
    // Only the two exact combinations are recognized. Qt::AlignTop alone is 32, not 36, and ends
    // up as "middle" like every other value.
    QString text = QStringLiteral("middle");
    if (flags == 36) // Qt::AlignTop | Qt::AlignHCenter
        text = QStringLiteral("top");
    else if (flags == 68) // Qt::AlignBottom | Qt::AlignHCenter
        text = QStringLiteral("bottom");
    ZR_WRITE_TITLE_STYLE("TitleAlignment", text);
}

void ZRActionCanvasLabel::setTitleAlignment(const QString &alignment)
{
    // Unlike the overload with flags, an unknown text is ignored and the stored alignment stays.
    // The comparison is case sensitive.
    if (alignment != QLatin1String("top") && alignment != QLatin1String("bottom") &&
        alignment != QLatin1String("middle"))
        return;
    ZR_WRITE_TITLE_STYLE("TitleAlignment", alignment);
}

QString ZRActionCanvasLabel::getTitleAlignment(int state) const
{
    return titleAlignmentIn(stateOf(actionData.States, state));
}

void ZRActionCanvasLabel::setTitleFontFramily(const QString &family)
{
    // An empty family would read back as the default font, so it is ignored and the stored one
    // stays.
    if (family.isEmpty())
        return;
    ZR_WRITE_TITLE_STYLE("FontFamily", family);
}

QString ZRActionCanvasLabel::getTitleFontFramily(int state) const
{
    return titleFamilyIn(stateOf(actionData.States, state));
}

void ZRActionCanvasLabel::setTitleBoldState(bool bold)
{
    // Bold and italic share one text, so the italic part is carried over from state 0. If state 0
    // is "Italic" and state 1 is "Bold", turning bold on leaves "Bold Italic" in both.
    ZR_WRITE_TITLE_STYLE("FontStyle", fontStyleText(bold, getTitleItalicState(0)));
}

bool ZRActionCanvasLabel::getTitleBoldState(int state) const
{
    return titleFontStyleIn(stateOf(actionData.States, state)).contains(QLatin1String("Bold"));
}

void ZRActionCanvasLabel::setTitleItalicState(bool italic)
{
    // The mirror of the bold setter: the bold part comes from state 0 and is written to all
    // states.
    ZR_WRITE_TITLE_STYLE("FontStyle", fontStyleText(getTitleBoldState(0), italic));
}

bool ZRActionCanvasLabel::getTitleItalicState(int state) const
{
    return titleFontStyleIn(stateOf(actionData.States, state)).contains(QLatin1String("Italic"));
}

void ZRActionCanvasLabel::setTitleFontSize(int size)
{
    // Sizes from 6 to 42 are accepted, both ends included; anything else keeps the stored size.
    if (size < 6 || size > 42)
        return;
    ZR_WRITE_TITLE_STYLE("FontSize", size);
}

int ZRActionCanvasLabel::getTitleFontSize(int state) const
{
    return titleFontSizeIn(stateOf(actionData.States, state));
}

void ZRActionCanvasLabel::setTitleUnderlineState(bool underline)
{
    ZR_WRITE_TITLE_STYLE("FontUnderline", underline);
}

bool ZRActionCanvasLabel::getTitleUnderlineState(int state) const
{
    return titleUnderlineIn(stateOf(actionData.States, state));
}

// Uses the same helpers as the single getters, so a composed image and the getters agree on values
// and defaults. A state that does not exist gives white, size 8, the default family and bottom
// alignment, without bold, italic or underline. Whether the title is shown at all is not part of
// the style.
ZRKeyImageComposer::TitleStyle ZRActionCanvasLabel::getTitleStyle(int state) const
{
    // The state read once for the whole look (a key image is composed for
    // every title a plugin sets).
    const QJsonObject stored = stateOf(actionData.States, state);
    const QString fontStyle = titleFontStyleIn(stored);
    ZRKeyImageComposer::TitleStyle style;
    style.color = titleColorIn(stored);
    style.family = titleFamilyIn(stored);
    style.pointSize = titleFontSizeIn(stored);
    style.bold = fontStyle.contains(QLatin1String("Bold"));
    style.italic = fontStyle.contains(QLatin1String("Italic"));
    style.underline = titleUnderlineIn(stored);
    style.alignment = titleAlignmentIn(stored);
    return style;
}

#undef ZR_WRITE_TITLE_STYLE
