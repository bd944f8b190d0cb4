#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QListWidget>
#include <QString>

// The grid of one icon pack: a folder "<name>.sdIconPack" with "manifest.json",
// "icons.json" (one entry per icon, in display order) and an "icons" folder.
// A left press on a cell hands the icon's file path on; an installed (not
// built-in) pack offers to be uninstalled from its context menu.
//
// Pack contents are outside input: an icon path that would lead out of the
// pack's "icons" folder (absolute, "..", a link pointing elsewhere) is
// skipped with a log line, and so is a header picture outside the pack.
// A cell's picture is read when the cell is first painted, so that a library
// of many packs opens and searches without reading every picture.
class ZRIconListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit ZRIconListWidget(QWidget *parent = nullptr);

    void initIconListWidget(const QString &iconPackFileName, const QString &iconPackPath);

    QList<QListWidgetItem *> getItemsList() const { return items; }
    QString getIconPackFileName() const { return iconPackFileName; }
    QString getIconPackFilePath() const { return iconPackPath; }
    QString getIconPackAbsolutePath() const { return absolutePath; }
    QJsonArray getIconPackIcons() const { return icons; }
    QJsonObject getIconPackManifest() const { return manifest; }
    QString getIconPackName() const;
    QString getIconPackVersion() const;
    QString getIconPackDescription() const;
    QString getIconPackAuthor() const;
    QString getIconPackURL() const;
    QString getIconPackIcon() const;
    QString getIconPackLicense() const;
    // The header picture's file, when it lies inside the pack; empty otherwise.
    QString getIconPackIconFilePath() const;

    void setIsPrivateIconPack(bool isPrivate) { privatePack = isPrivate; }
    bool isPrivateIconPack() const { return privatePack; }
    void setIsVisibleBefaultSearch(bool visible) { visibleBeforeSearch = visible; }
    bool isVisibleBefaultSearch() const { return visibleBeforeSearch; }
    bool isMenuShown() const { return menuShown; }

    // How many cells have read their picture (a cell reads it when the view
    // first asks for it, that is when it is painted or measured).
    int loadedIconCount() const;

    // Removes the pack folder from disk. Refused (false, logged) for a
    // built-in pack, for a name that is not a plain "<name>.sdIconPack"
    // folder name, and for a folder outside the user's icons folder.
    [[nodiscard]] bool uninstallThisIconPack();

    // A plain folder name ending in ".sdIconPack": no separator, not "." or "..".
    static bool isValidIconPackFileName(const QString &name);
    // The path of an icon file inside the folder, or empty when the relative
    // path would lead out of it.
    static QString iconFilePathInside(const QString &folder, const QString &relativePath);

    // Test hook: answers the uninstall question (true = Ok) instead of asking.
    static void setUninstallAnswerForTesting(int answer);

signals:
    void sigSelectIcon(const QString &iconFilePath);
    void sigUninstallIconPack();

public slots:
    void showMenu(const QPoint &point);
    void uninstallThisIconLibraryTriggered();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString iconPackFileName;
    QString iconPackPath;
    QString absolutePath;
    QJsonArray icons;
    QJsonObject manifest;
    QList<QListWidgetItem *> items;
    bool menuShown = false;
    bool visibleBeforeSearch = false;
    bool privatePack = false;
};
