/*
 * Shows one icon pack as a grid of pictures. initIconListWidget reads the pack's two JSON files
 * and makes a cell for each icon whose path stays inside the pack; the getters then answer from
 * the loaded manifest. A left press sends out the icon's path, and a right press on a removable
 * pack opens a menu. A confirmed uninstall only emits a signal; the folder goes when the owner
 * calls uninstallThisIconPack.
 */
#include "zriconlistwidget.h"

#include "language/languageutilities.h"
#include "utilities/listpictures.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"

#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QWidgetAction>

#include <algorithm>

namespace {

// Zero stands for a declined question and a value above zero for a confirmed one.
int s_uninstallAnswer = -1; // -1: ask the user

// A file that cannot be opened or parsed gives a document whose object and array are empty, so a
// broken pack ends up with no name or no icons.
QJsonDocument readJsonFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "initIconListWidget"
                    << "Can't open file!" << path;
        return {};
    }
    return QJsonDocument::fromJson(file.readAll());
}

// True when path lies inside folder (both cleaned; links resolved where the
// files exist).
bool isInside(const QString &folder, const QString &path)
{
    QString base = QDir::cleanPath(folder);
    QString target = QDir::cleanPath(path);
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    const QString canonicalTarget = QFileInfo(target).canonicalFilePath();
    // Both paths are resolved or neither is: comparing a resolved path with an unresolved one
    // would fail wherever a parent folder is a link. Resolving also exposes a link inside the pack
    // that leads out of it.
    if (!canonicalBase.isEmpty() && !canonicalTarget.isEmpty()) {
        base = canonicalBase;
        target = canonicalTarget;
    }
    // The added slash keeps a sibling such as "/p/icons2/a.png" from passing as inside "/p/icons".
    // The folder itself does not count as inside.
    return target.startsWith(base + QLatin1Char('/'));
}

// A cell whose picture is read when the view first asks for it (a painted
// cell), so that opening a pack of a thousand icons reads only those shown.
class IconCell : public QListWidgetItem
{
public:
    QVariant data(int role) const override
    {
        if (role == Qt::DecorationRole && !loaded) {
            // Set before reading, so a picture that cannot be read is tried once and not at every
            // repaint.
            loaded = true;
            icon = QIcon(ListPictures::of(QListWidgetItem::data(Qt::UserRole).toString()));
        }
        if (role == Qt::DecorationRole)
            return icon;
        return QListWidgetItem::data(role);
    }
    bool isLoaded() const { return loaded; }

private:
    mutable QIcon icon;
    mutable bool loaded = false;
};

const char *const MenuStyle =
    "QMenu { background-color: rgb(71, 71, 71); padding: 4px; }"
    "QMenu::item { color: rgb(255, 255, 255); background-color: rgb(71, 71, 71); padding: 6px; }"
    "QMenu::item:selected { background-color: rgb(0, 120, 255); }"
    "QMenu::item QLabel { color: rgb(120, 120, 120); background-color: rgb(71, 71, 71); "
    "padding: 6px 6px 6px 3px; }";

} // namespace

ZRIconListWidget::ZRIconListWidget(QWidget *parent) : QListWidget(parent)
{
    setViewMode(QListView::IconMode);
    setIconSize(QSize(60, 60));
    // ZRIconLibrary computes the grid's height from the same 66 by 67, so the two must change
    // together.
    setGridSize(QSize(66, 67));
    setUniformItemSizes(true);
    setSpacing(0);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid never scrolls by itself: the library makes it tall enough for all rows and scrolls
    // the whole column.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, QColor(38, 38, 38));
        colours.setColor(group, QPalette::Text, QColor(230, 230, 230));
        colours.setColor(group, QPalette::AlternateBase, QColor(38, 38, 38));
    }
    setPalette(colours);
    setAlternatingRowColors(true);
    setStyleSheet(QStringLiteral("QListWidget { background-color: rgb(41, 41, 41); color: rgb(230, "
                                 "230, 230); border: none; padding: 0px; }"));
}

// Accepts a single folder name with something before the suffix: "a.sdIconPack" passes, while
// ".sdIconPack" and "x/a.sdIconPack" do not. The name is joined to a folder path that is later
// read and may be deleted, so it must not be able to point elsewhere.
bool ZRIconListWidget::isValidIconPackFileName(const QString &name)
{
    return name.endsWith(QLatin1String(".sdIconPack")) &&
           name.size() > int(qstrlen(".sdIconPack")) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(QChar(0));
}

// Returns the cleaned path, or an empty text for a refusal. In "/p/icons", the path "a/../b.png"
// becomes "/p/icons/b.png", while "../manifest.json" becomes "/p/manifest.json" and is refused.
QString ZRIconListWidget::iconFilePathInside(const QString &folder, const QString &relativePath)
{
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath) ||
        relativePath.contains(QLatin1Char('\\')) || relativePath.contains(QChar(0)))
        return {};
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + relativePath);
    if (!isInside(folder, path))
        return {};
    return path;
}

// Meant to be called once per widget, before any getter: cells are appended and old ones are not
// cleared.
void ZRIconListWidget::initIconListWidget(const QString &fileName, const QString &path)
{
    iconPackFileName = fileName;
    iconPackPath = path;
    absolutePath = QDir::toNativeSeparators(path + QLatin1Char('/') + fileName);
    manifest =
        readJsonFile(QDir::toNativeSeparators(absolutePath + QStringLiteral("/manifest.json")))
            .object();
    icons = readJsonFile(QDir::toNativeSeparators(absolutePath + QStringLiteral("/icons.json")))
                .array();
    const QString iconsFolder = QDir::toNativeSeparators(absolutePath + QStringLiteral("/icons/"));
    for (const QJsonValue &value : std::as_const(icons)) {
        const QJsonObject entry = value.toObject();
        const QString relative = entry.value(QLatin1String("path")).toString();
        const QString filePath = iconFilePathInside(iconsFolder, relative);
        if (filePath.isEmpty()) {
            qWarning().noquote() << QStringLiteral("Icon pack %1: the icon path \"%2\" is refused")
                                        .arg(fileName, relative);
            continue;
        }
        auto *item = new IconCell();
        // The first role holds the full path that a press emits and the cell loads from. The third
        // holds the tags that the library's search reads, so the role numbers are shared with that
        // code.
        item->setData(Qt::UserRole, iconsFolder + relative);
        item->setData(Qt::UserRole + 1, entry.value(QLatin1String("name")).toString());
        item->setData(Qt::UserRole + 2, entry.value(QLatin1String("tags")).toArray());
        // The list widget takes ownership of the cell; the separate list only points to it.
        addItem(item);
        items.append(item);
    }
}

int ZRIconListWidget::loadedIconCount() const
{
    return int(std::count_if(items.cbegin(), items.cend(), [](const QListWidgetItem *item) {
        // The cast holds because initIconListWidget fills the list with IconCell objects only.
        return static_cast<const IconCell *>(item)->isLoaded();
    }));
}

// Like the getters below, gives an empty text when the manifest lacks the key or its value is not
// a string.
QString ZRIconListWidget::getIconPackName() const
{
    return manifest.value(QLatin1String("Name")).toString();
}
QString ZRIconListWidget::getIconPackVersion() const
{
    return manifest.value(QLatin1String("Version")).toString();
}
QString ZRIconListWidget::getIconPackDescription() const
{
    return manifest.value(QLatin1String("Description")).toString();
}
QString ZRIconListWidget::getIconPackAuthor() const
{
    return manifest.value(QLatin1String("Author")).toString();
}
QString ZRIconListWidget::getIconPackURL() const
{
    return manifest.value(QLatin1String("URL")).toString();
}
QString ZRIconListWidget::getIconPackIcon() const
{
    return manifest.value(QLatin1String("Icon")).toString();
}
QString ZRIconListWidget::getIconPackLicense() const
{
    return manifest.value(QLatin1String("License")).toString();
}

QString ZRIconListWidget::getIconPackIconFilePath() const
{
    const QString icon = getIconPackIcon();
    if (icon.isEmpty())
        return {};
    // Resolved against the pack's own folder, not its icons subfolder.
    const QString path = iconFilePathInside(absolutePath, icon);
    return path.isEmpty() ? QString() : QDir::toNativeSeparators(path);
}

void ZRIconListWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        if (!privatePack) {
            // Remembers the menu so that the next left press on the grid is swallowed and does not
            // pick an icon.
            menuShown = true;
            showMenu(QCursor::pos());
        }
        event->ignore();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        if (menuShown) {
            menuShown = false;
            event->ignore();
            return;
        }
        // A press on an empty part of the grid finds no item and sends nothing.
        if (QListWidgetItem *item = itemAt(event->position().toPoint()))
            emit sigSelectIcon(item->data(Qt::UserRole).toString());
    }
    QListWidget::mousePressEvent(event);
}

// Blocks until the menu closes. The uninstall action fires inside exec, so the confirmation and
// the removal run while this call is still active; the grid must not be destroyed directly from
// there.
void ZRIconListWidget::showMenu(const QPoint &point)
{
    QMenu menu;
    menu.setStyleSheet(QLatin1String(MenuStyle));
    auto *title = new QWidgetAction(&menu);
    title->setDefaultWidget(
        new QLabel(getIconPackName() + QLatin1Char(' ') + getIconPackVersion(), &menu));
    title->setEnabled(false);
    menu.addAction(title);
    QAction *uninstall =
        menu.addAction(LanguageUtilities::getTranslation("Uninstall", QStringLiteral("卸载")));
    connect(uninstall, &QAction::triggered, this,
            &ZRIconListWidget::uninstallThisIconLibraryTriggered);
    menu.exec(point);
}

void ZRIconListWidget::setUninstallAnswerForTesting(int answer)
{
    s_uninstallAnswer = answer;
}

void ZRIconListWidget::uninstallThisIconLibraryTriggered()
{
    bool confirmed = false;
    if (s_uninstallAnswer >= 0) {
        confirmed = s_uninstallAnswer > 0;
    } else {
        confirmed =
            CustomMessageBox::warning(
                nullptr,
                LanguageUtilities::getTranslation("UninstallIconLibrary",
                                                  QStringLiteral("卸载图标库")),
                LanguageUtilities::getTranslation("UninstallIconLibraryInfo",
                                                  QStringLiteral("确认卸载图标库“%1”？"))
                    .arg(getIconPackName()),
                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton) == QMessageBox::Ok;
    }
    if (confirmed)
        emit sigUninstallIconPack();
}

// Deletes the pack's folder and returns true only when it is gone. The section in the library is
// left to the caller.
bool ZRIconListWidget::uninstallThisIconPack()
{
    if (privatePack) {
        qWarning().noquote()
            << QStringLiteral("The built-in icon pack %1 is never removed").arg(iconPackFileName);
        return false;
    }
    if (!isValidIconPackFileName(iconPackFileName)) {
        qWarning().noquote()
            << QStringLiteral("Refused to remove the icon pack \"%1\"").arg(iconPackFileName);
        return false;
    }
    const QString userIcons = QDir::cleanPath(Utilities::getCorvalinthIconsPath());
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(absolutePath));
    // The pack must sit directly in the user's icons folder. Resolving the parent gives an empty
    // text if it does not exist, which is tested first because two missing folders would otherwise
    // compare equal.
    const QString canonicalParent = QFileInfo(QFileInfo(folder).path()).canonicalFilePath();
    const QString canonicalUserIcons = QFileInfo(userIcons).canonicalFilePath();
    if (canonicalParent.isEmpty() || canonicalParent != canonicalUserIcons ||
        QFileInfo(folder).isSymLink()) {
        qWarning().noquote()
            << QStringLiteral("Refused to remove %1: not a pack in %2").arg(folder, userIcons);
        return false;
    }
    // The folder is looked for again after the deletion, so success is not reported while it still
    // exists.
    if (!Utilities::deleteFileOrFolder(folder) || QFileInfo::exists(folder)) {
        qWarning().noquote()
            << QStringLiteral("The icon pack folder %1 could not be removed").arg(folder);
        return false;
    }
    return true;
}
