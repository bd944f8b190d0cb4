#pragma once

#include <QList>
#include <QMutex>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;
class ZRIconLibraryCategory;
class ZRIconListWidget;
class ZRSearchWidget;

// The icon library window: every icon pack as a collapsible section (a header
// and the pack's grid), built-in packs first, then the user's, then packs the
// store installs later. A pressed icon goes to the icon well
// (sigUpdateActionIcon); the search box filters the icons by their tags.
//
// The sections change only on the GUI thread, under the library's lock. No
// signal is emitted with the lock held, and a request that arrives while the
// lock is held (a notice that comes back synchronously) is carried out on the
// next turn of the event loop.
class ZRIconLibrary : public QWidget
{
    Q_OBJECT

public:
    explicit ZRIconLibrary(QWidget *parent = nullptr);
    ~ZRIconLibrary() override;

    int getCurrentHeight() const;
    QList<ZRIconLibraryCategory *> categories() const { return categoryList; }
    QList<ZRIconListWidget *> iconLists() const { return iconListWidgets; }
    ZRSearchWidget *searchWidget() const { return search; }
    QWidget *contentWidget() const { return content; }

    // The folders packs are found in.
    static QString builtInIconPacksPath();
    static QString userIconPacksPath();
    // Test hook: failures are logged only, without a message box.
    static void setQuietForTesting(bool quiet);

public slots:
    void loadIconPack(const QString &iconPackName, const QString &iconPackPath, bool isPrivate);
    // Removes the section and the folder of a pack the store uninstalled.
    // False (logged) when the pack is not listed or its folder was not removed
    // (the section then stays).
    bool requestUninstallIconPack(const QString &iconPackName, const QString &iconPackPath);
    void uninstallIconPack();
    void updateIconPackWidgetDisplayState();
    void onCancelSearch();
    void onSearchContentChanged(const QString &searchContent);

signals:
    void sigUpdateActionIcon(const QString &iconFilePath);
    void sigUninstallIconLibrary(const QString &module, const QString &iconName);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void loadIconPacksIn(const QString &folder, bool isPrivate);
    void setGridHeight(int index);
    void updateContentHeight();
    void removeSection(int index);
    void uninstallIconPackOf(ZRIconListWidget *grid);

    QWidget *content = nullptr;
    QVBoxLayout *contentLayout = nullptr;
    QList<ZRIconLibraryCategory *> categoryList;
    QList<ZRIconListWidget *> iconListWidgets;
    QScrollArea *scrollArea = nullptr;
    ZRSearchWidget *search = nullptr;
    bool isRecording = true;
    QMutex mutex;
};
