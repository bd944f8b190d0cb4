#pragma once

#include "shareddata/shareddata.h"

#include <QHash>
#include <QJsonObject>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QStringList>
#include <QTreeWidget>

#include <functional>

class QDrag;
class QMenu;
class QMimeData;

// The action palette: the tree beside the key canvas that lists every action
// the user can drag onto a key. Top-level rows are categories (nine built-in
// ones first, then the user's plugins under a category of their own or under
// "Custom"); their children are actions. Which rows show is decided by the
// current device, controller tab, search text and multi-action mode.
//
// Rows carry their data in column 0:
//   Qt::UserRole      category flag (true on category rows)
//   Qt::UserRole + 1  icon path
//   Qt::UserRole + 2  display name
//   Qt::UserRole + 3  category: expanded flag; action: its manifest "Actions" entry
//   Qt::UserRole + 4  action: the whole plugin manifest
//   Qt::UserRole + 5  action: the folder that holds the plugin folder
//   Qt::UserRole + 6  action: the plugin folder name
//   Qt::UserRole + 7  device list: the models the row is offered on
class ZRActionTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    enum Role {
        CategoryFlagRole = Qt::UserRole,
        IconRole = Qt::UserRole + 1,
        NameRole = Qt::UserRole + 2,
        ExpandedOrEntryRole = Qt::UserRole + 3,
        ManifestRole = Qt::UserRole + 4,
        PluginsFolderRole = Qt::UserRole + 5,
        PluginFolderNameRole = Qt::UserRole + 6,
        DeviceListRole = Qt::UserRole + 7,
    };

    static constexpr int PaletteWidth = 260;

    explicit ZRActionTreeWidget(QWidget *parent = nullptr);
    ~ZRActionTreeWidget() override;

    void loadPrivatePlugins();
    void loadThirdPartyPlugins();
    void loadThirdPartyPluginActions(const QJsonObject &manifest, const QString &pluginsFolder,
                                     const QString &pluginFolderName);
    void loadPrivatePluginActions(QTreeWidgetItem *category, QHash<QString, QJsonObject> &manifests,
                                  const QString &pluginsFolder, const QString &pluginFolderName);

    void onMulticationsSetup();
    void onNormalSetup();
    void updatePluginsDisplay(const QString &device);

    void showRightClickMenu(QTreeWidgetItem *item, const QPoint &globalPosition);
    // The context menu of a row: null for no row, a category row and a
    // built-in plugin's action. The caller owns it.
    QMenu *createRightClickMenu(QTreeWidgetItem *item);
    // The in-process drag object of an action row (null for a category row).
    // The caller owns it.
    QMimeData *createDragMimeData(const QTreeWidgetItem *item) const;

    // The device groups of the palette's device lists.
    const QStringList &allDevicesList() const { return allDevices; }
    // The device list of a built-in action; empty for UUIDs outside the table.
    QStringList builtInActionDevices(const QString &actionUUID) const;

    QString getSearchContent() const { return searchContent; }
    QString getCurrentController() const { return currentController; }
    bool isMultiActionMode() const { return multiActionMode; }
    bool isDragArmed() const { return dragArmed; }

    // Test hooks: runs the drag in place of QDrag::exec, and answers the
    // uninstall warning in place of the message box.
    void setDragRunnerForTesting(std::function<Qt::DropAction(QDrag *)> runner);
    void setUninstallAnswerForTesting(std::function<bool(const QString &text)> answer);

signals:
    void sigUpdateCorvalinthStoreDownloadedData(const QString &module, const QString &pluginName);
    void sigInstallPlugin(const QString &zrPluginName, const QString &zrPluginPath);
    void sigClickUninstallPlugin(const QString &zrPluginName, const QString &zrPluginPath);
    void sigUninstallPlugin(const QString &zrPluginName, const QString &zrPluginPath,
                            bool deleteKey);

public slots:
    void loadPlugin(const QString &zrPluginName, const QString &zrPluginPath);
    void setCurrentController(const QString &controller);
    void onSearchContentChanged(const QString &searchContent);
    void onCancelSearch();
    void displayConfirmationUninstallPluginWindow(const PluginData &pluginData);
    void requestUninstallPlugin(const QString &zrPluginName, const QString &zrPluginPath);
    void requestHidePlugin(const QString &zrPluginName, const QString &zrPluginPath);
    void requestShowPlugin(const QString &zrPluginName, const QString &zrPluginPath);
    void onUpdateActionList(const QString &zrPluginName, const QString &pluginPath, bool isEnable);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The heading of the category shared by plugins that name none.
    static QString customCategoryName();
    QTreeWidgetItem *addCategoryRow(const QString &icon, const QString &name,
                                    const QStringList &devices);
    // An action row of a plugin manifest entry, its texts from the parsed
    // localisation file when it has them.
    QTreeWidgetItem *newActionRow(const QJsonObject &entry, const QJsonObject &manifest,
                                  const QString &pluginsFolder, const QString &pluginFolderName,
                                  const QJsonObject &localisation);
    bool isRowOfPlugin(const QTreeWidgetItem *row, const QString &name,
                       const QString &nativeFolder) const;
    bool applyPluginDeviceList(const QString &zrPluginName, const QString &zrPluginPath);
    bool pluginHasRows(const QString &zrPluginName, const QString &zrPluginPath) const;
    void startDrag();
    void disarmDrag();

    QString searchContent;
    QString currentController;
    bool multiActionMode = false;
    bool privatePluginsLoaded = false;
    bool dragArmed = false;
    QPoint pressPosition;
    QTreeWidgetItem *pressedItem = nullptr;
    QRect pressedRect;

    QStringList deviceGroupA;
    QStringList deviceGroupB;
    QStringList deviceGroupC;
    QStringList deviceGroupD;
    QStringList deviceGroupE;
    QStringList allDevices;

    // The filter's reading of each action row's manifest entry, made when
    // the row is made, so that a keystroke in the search does not parse every
    // entry again.
    struct RowFilterFlags
    {
        bool visibleInActionsList = true;
        bool supportedInMultiActions = true;
        bool onlySupportedInMultiActions = false;
        QStringList controllers;
    };
    QHash<const QTreeWidgetItem *, RowFilterFlags> rowFilterFlags;
    // Category rows that stand for "Custom": they show whenever one of their
    // actions does, whatever models their own list names.
    QSet<const QTreeWidgetItem *> customCategories;

    std::function<Qt::DropAction(QDrag *)> dragRunner;
    std::function<bool(const QString &)> uninstallAnswer;
};
