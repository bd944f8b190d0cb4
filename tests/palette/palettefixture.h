/*
 * Builds a palette from plugin folders and a store cache on disk, then reads the finished tree
 * back as names and rows that a test can compare. The writers prepare the folders, freshPalette()
 * renews the manager and constructs the widget over them, and the lookups walk two levels:
 * top-level rows are categories, their children are actions. A lookup without a match returns
 * nullptr, which callers must check before they use the row.
 */
#pragma once

#include "../plugins/cataloguefixture.h"

#include "utilities/utilities.h"
#include "zractiontree/zractiontreewidget.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

// A palette over the built-in plugins shipped in bundle/plugins and user
// plugins written by the test, with a store cache the test writes too.
namespace PaletteFixture {

// Points into the source tree, so expected names and counts follow the plugins shipped there.
inline QString builtInRoot()
{
    return TestEnv::sourceDir() + QStringLiteral("/bundle/plugins");
}

inline QString storeCacheFile()
{
    return Utilities::getCorvalinthStoreCachePath() + QStringLiteral("/StoreCache.json");
}

// Writes the "plugins" member of the store cache: (file name, devices) pairs.
inline void writeStoreCache(const QList<QPair<QString, QStringList>> &plugins)
{
    // The list is built from the argument alone: a second call does not merge in the entries of
    // the first.
    QJsonArray entries;
    for (const auto &plugin : plugins) {
        entries.append(QJsonObject{{"title", plugin.first},
                                   {"fileName", plugin.first},
                                   {"localFile", QString()},
                                   {"serverFile", QString()},
                                   {"device", QJsonArray::fromStringList(plugin.second)}});
    }
    const QJsonObject root{{"plugins", entries},
                           {"icons", QJsonArray()},
                           {"music", QJsonArray()},
                           {"sounds", QJsonArray()}};
    // A failed QVERIFY returns from this helper only, so the calling test still runs on.
    QVERIFY(TestEnv::writeFile(storeCacheFile(), QJsonDocument(root).toJson()));
}

// An action entry of a user plugin manifest.
inline QJsonObject action(const QString &uuid, const QString &name, const QJsonObject &extra = {})
{
    // The extra members go in first, so the UUID, name and icon replace members of the same key.
    QJsonObject entry = extra;
    entry.insert("UUID", uuid);
    entry.insert("Name", name);
    entry.insert("Icon", "icon");
    return entry;
}

// Writes a user plugin; an empty category leaves "Category" out.
inline QString writeUserPlugin(const QString &folderName, const QString &category,
                               const QList<QJsonObject> &actions)
{
    QJsonArray array;
    for (const QJsonObject &entry : actions)
        array.append(entry);
    // The folder "x.sdPlugin" gets the name "x.sdPlugin plugin", the text the uninstall question
    // quotes.
    QJsonObject manifest{{"Actions", array}, {"Name", folderName + " plugin"}, {"Version", "1.2"}};
    if (!category.isEmpty())
        manifest.insert("Category", category);
    return CatalogueFixture::writePlugin(CatalogueFixture::userRoot(), folderName, manifest);
}

// A fresh plugin manager and a palette over the present folders.
inline std::unique_ptr<ZRActionTreeWidget> freshPalette()
{
    // The manager comes before the widget, because tests expect the rows as soon as the
    // constructor is done.
    CatalogueFixture::freshManager(builtInRoot());
    return std::make_unique<ZRActionTreeWidget>();
}

inline QTreeWidgetItem *category(const ZRActionTreeWidget &palette, const QString &name)
{
    // The first match wins: of two categories named "Shared" only the upper one is found here.
    for (int index = 0; index < palette.topLevelItemCount(); ++index) {
        if (palette.topLevelItem(index)->data(0, ZRActionTreeWidget::NameRole).toString() == name)
            return palette.topLevelItem(index);
    }
    return nullptr;
}

inline QStringList categoryNames(const ZRActionTreeWidget &palette, bool visibleOnly)
{
    QStringList names;
    for (int index = 0; index < palette.topLevelItemCount(); ++index) {
        QTreeWidgetItem *row = palette.topLevelItem(index);
        if (!visibleOnly || !row->isHidden())
            names << row->data(0, ZRActionTreeWidget::NameRole).toString();
    }
    return names;
}

inline QStringList actionNames(const QTreeWidgetItem *category, bool visibleOnly)
{
    QStringList names;
    // The category must not be null. A row's own hidden flag counts, so rows of a hidden category
    // can still be listed.
    for (int child = 0; child < category->childCount(); ++child) {
        const QTreeWidgetItem *row = category->child(child);
        if (!visibleOnly || !row->isHidden())
            names << row->data(0, ZRActionTreeWidget::NameRole).toString();
    }
    return names;
}

inline QTreeWidgetItem *actionRow(const ZRActionTreeWidget &palette, const QString &uuid)
{
    for (int index = 0; index < palette.topLevelItemCount(); ++index) {
        QTreeWidgetItem *category = palette.topLevelItem(index);
        for (int child = 0; child < category->childCount(); ++child) {
            QTreeWidgetItem *row = category->child(child);
            // On action rows this role holds the manifest entry, on category rows a bool, so only
            // children are searched.
            if (row->data(0, ZRActionTreeWidget::ExpandedOrEntryRole)
                    .toJsonObject()
                    .value("UUID")
                    .toString() == uuid)
                return row;
        }
    }
    return nullptr;
}

} // namespace PaletteFixture
