/*
 * Answers from a model's name how its slots are laid out, which pad key each slot list index
 * stands for, and how its key events are read. Name groups hold models that behave alike, and the
 * rest are compared one by one. Each function tests the name on its own, so a new model has to be
 * added wherever it differs from the defaults: no slots, Family::None, index + 1 and "Keypad".
 * Only reportsReleases asks elsewhere, in the device catalogue.
 */
#include "zrcanvasmodels.h"

#include "utilities/devicecatalogue.h"

#include <QStringList>

#include <array>

namespace ZRCanvasModels {

namespace {

bool canvasModelIn(const QString &model, const QStringList &models)
{
    // The match is exact and case-sensitive, so a name spelt differently ends up with the caller's
    // defaults.
    return models.contains(model);
}

const QStringList &keys15Group()
{
    static const QStringList list = {"Corvalinth[K15]", "DV-B7701", "Corvalinth[K17]"};
    return list;
}

const QStringList &renumberedGroup()
{
    static const QStringList list = {"Corvalinth[K15V2]", "QuillRevaOne", "Q3"};
    return list;
}

const QStringList &informationGroup()
{
    static const QStringList list = {"Corvalinth[K15S]", "DV-B7703A", "VXK310",
                                     "VXK310E",          "VXK310R",   "TR270"};
    return list;
}

const QStringList &animatedGroup()
{
    static const QStringList list = {"Corvalinth[J05]", "Corvalinth[J07]", "W4"};
    return list;
}

// Swaps the first and last five: index 0 gives 11, index 5 gives 6, index 10 gives 1. The table is
// its own inverse (1 becomes 11, 11 becomes 1), and softwareLocation relies on that to read it the
// other way round.
constexpr std::array<int, 15> kRenumbered = {11, 12, 13, 14, 15, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5};
constexpr std::array<int, 15> kZM42 = {5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11};
// Covers the 15 grid keys only; indexes 15 to 17, which controllerOf calls Information, fall
// through to index + 1 and give 16 to 18.
constexpr std::array<int, 15> kInformation = {13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3};
// Indexes 0 to 11 give keys 1 to 12 in mixed order; indexes 12 to 17, the knobs in controllerOf,
// give 18 down to 13.
constexpr std::array<int, 18> kKnobGrid = {3, 6, 9,  12, 2,  5,  8,  11, 1,
                                           4, 7, 10, 18, 17, 16, 15, 14, 13};
constexpr std::array<int, 15> kSecondaryScreen = {3,  6,  9, 12, 15, 2,  5, 8,
                                                  11, 14, 1, 4,  7,  10, 13};

template<std::size_t N>
int canvasTableEntry(const std::array<int, N> &table, int index)
{
    if (index >= 0 && index < static_cast<int>(N))
        return table[static_cast<std::size_t>(index)];
    // Beyond the table the numbering is plain, so index 15 of a 15-entry table gives 16. A
    // negative index takes this path too: -1 gives 0.
    return index + 1;
}

} // namespace

Layout layoutOf(const QString &model)
{
    Layout layout;
    // Set ahead of the chain so that a matching branch states only what differs from the Layout
    // defaults; the final else resets everything, this flag included.
    layout.known = true;
    if (canvasModelIn(model, keys15Group()) || canvasModelIn(model, renumberedGroup())) {
        layout.rows = 3;
        layout.columns = 5;
    } else if (model == QLatin1String("ZM42") || model == QLatin1String("Corvalinth[K19]") ||
               model == QLatin1String("VXK620")) {
        layout.rows = 5;
        layout.columns = 3;
        layout.slotSize = 64;
    } else if (model == QLatin1String("Corvalinth[K19A]")) {
        layout.rows = 2;
        layout.columns = 3;
        layout.pageBar = true;
    } else if (canvasModelIn(model, informationGroup())) {
        layout.rows = 3;
        layout.columns = 5;
        layout.rightColumn = true;
        layout.slotSize = 64;
        layout.pageBar = true;
    } else if (model == QLatin1String("Corvalinth[K15M]")) {
        layout.rows = 3;
        layout.columns = 4;
        layout.leftColumn = true;
        layout.rightColumn = true;
        layout.slotSize = 64;
        layout.pageBar = true;
    } else if (canvasModelIn(model, animatedGroup())) {
        layout.rows = 3;
        layout.columns = 4;
    } else if (model == QLatin1String("BENO")) {
        layout.secondaryScreen = true;
    } else {
        layout = Layout();
    }
    return layout;
}

Family familyOf(const QString &model)
{
    // The grouping differs from layoutOf: ZM42 has the 5 x 3 layout of VXK620 and Corvalinth[K19],
    // yet decodes as Keys15 while they are Keys15Extras.
    if (canvasModelIn(model, keys15Group()) || canvasModelIn(model, renumberedGroup()) ||
        model == QLatin1String("ZM42"))
        return Family::Keys15;
    if (canvasModelIn(model, informationGroup()))
        return Family::Keys18;
    if (model == QLatin1String("Corvalinth[K15M]"))
        return Family::KnobGrid;
    if (model == QLatin1String("Corvalinth[K19]") || model == QLatin1String("VXK620") ||
        model == QLatin1String("BENO"))
        return Family::Keys15Extras;
    if (model == QLatin1String("Corvalinth[K19A]"))
        return Family::PageKeys;
    if (canvasModelIn(model, animatedGroup()))
        return Family::AnimatedDisplay;
    return Family::None;
}

int deviceLocation(const QString &model, int index)
{
    if (canvasModelIn(model, renumberedGroup()))
        return canvasTableEntry(kRenumbered, index);
    if (model == QLatin1String("ZM42"))
        return canvasTableEntry(kZM42, index);
    if (canvasModelIn(model, informationGroup()))
        return canvasTableEntry(kInformation, index);
    if (model == QLatin1String("Corvalinth[K15M]"))
        return canvasTableEntry(kKnobGrid, index);
    if (model == QLatin1String("BENO"))
        return canvasTableEntry(kSecondaryScreen, index);
    // Counts backwards: index 0 gives 15 and index 14 gives 1. Without the upper bound, index 15
    // would give 0 instead of 16.
    if (model == QLatin1String("VXK620") && index >= 0 && index < 15)
        return 15 - index;
    return index + 1;
}

int softwareLocation(const QString &model, int key)
{
    // Undoes deviceLocation for this group: slot index 0 is pad key 11, and a reported 11 comes
    // back as 1, which is index + 1. The range check keeps key - 1 inside the table; other keys
    // and other models pass unchanged.
    if (canvasModelIn(model, renumberedGroup()) && key >= 1 && key <= 15)
        return kRenumbered[static_cast<std::size_t>(key - 1)];
    return key;
}

QString controllerOf(const QString &model, int index)
{
    if (canvasModelIn(model, informationGroup()) && index >= 15 && index <= 17)
        return QStringLiteral("Information");
    if (model == QLatin1String("Corvalinth[K15M]") && index >= 12 && index <= 17)
        return QStringLiteral("Knob");
    return QStringLiteral("Keypad");
}

bool reportsReleases(const QString &model)
{
    return DeviceCatalogue::reportsKeyReleases(model);
}

bool isAnimatedDisplayModel(const QString &model)
{
    return canvasModelIn(model, animatedGroup());
}

bool alwaysRefreshes(const QString &model)
{
    return canvasModelIn(model, renumberedGroup()) || model == QLatin1String("ZM42") ||
           canvasModelIn(model, animatedGroup());
}

} // namespace ZRCanvasModels
