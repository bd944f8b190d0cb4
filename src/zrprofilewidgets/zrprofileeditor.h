#pragma once

#include "shareddata/shareddata.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class QListWidgetItem;
class QPushButton;
class ZRProfileListWidget;

// The scene panel of the settings window: the main profiles of one pad model
// in their display order, with buttons to create, remove, rename, import and
// export them. It asks before a scene is removed, runs the file dialogs of
// import and export, keeps each scene's bound application in step with the
// application picker (one scene per application and one default scene per
// model) and tells the front-application monitor which scenes to watch.
// Creating, renaming and deleting on disk are left to the listeners of its
// signals. GUI thread only; a listener may call back into the editor while it
// emits, so no operation keeps a row it found across one of its own signals.
class ZRProfileEditor : public QWidget
{
    Q_OBJECT

public:
    explicit ZRProfileEditor(QWidget *parent = nullptr);
    ~ZRProfileEditor() override;

    void initProfileListWidget(const QString &device);
    // isRemove false: a row for the new scene, made current; true: the
    // removal of that scene, question included.
    void updateProfileListWidget(const ProfileInformation &profileInformation, bool isRemove);
    void addProfile(const QList<ProfileInformation> &profiles);
    QListWidgetItem *addProfile(const ProfileInformation &profile);
    void removeProfile(const ProfileInformation &profile);
    void clearProfileCache();
    QListWidgetItem *getSelectedProfileItem() const;

    // The file a package of the scene is suggested under: the last save
    // folder, the scene's name made safe as a file name, the edition's suffix.
    static QString suggestedExportFilePath(const QString &profileName);

    // For the settings window and tests.
    ZRProfileListWidget *listWidget() const { return m_list; }
    ProfileInformation profileOf(QListWidgetItem *item) const { return m_items.value(item); }
    QPushButton *createButton() const { return m_createButton; }
    QPushButton *removeButton() const { return m_removeButton; }
    QPushButton *renameButton() const { return m_renameButton; }
    QPushButton *importButton() const { return m_importButton; }
    QPushButton *exportButton() const { return m_exportButton; }

public slots:
    void onSelectedProfileItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void onProfileNameChanged(QListWidgetItem *item, const QString &newName);
    void onRemoveProfile();
    void onRenameProfile();
    void onImportProfile(const QString &path = QString());
    void onExportProfile();
    void onAppIdentifierChanged(const QString &appIdentifier);
    // Tells the user, in a message box, that the package was not imported.
    void onImportProfileFailed(const QString &packagePath);

signals:
    void sigSelectItem(QString AppIdentifierString);
    void sigDeselectItem();
    void sigConflictReminder(QString conflictContext);
    void sigProfileItemPositionChanged(int oldIndex, int newIndex);
    void sigCreateProfile();
    void sigRenameProfile(ProfileInformation newProfileInformation);
    void sigRemoveProfile(ProfileInformation profileInformation);
    void sigProfileAppIdentifierChanged(ProfileInformation profileInformation);

private:
    void connectList();
    void disconnectList();
    // Asks, then removes the row's scene; the row is found again after the
    // question and after the signal, as either may change the list.
    void removeRow(QListWidgetItem *item);
    QListWidgetItem *findRow(const ProfileInformation &profile) const;
    QListWidgetItem *findMarkedRow() const;
    // Tells the user where an export was written, or that it failed.
    static void tellExportOutcome(const QString &file, bool success);
    static QString packageSuffix();
    static QString packageFilter();

    ZRProfileListWidget *m_list = nullptr;
    QHash<QListWidgetItem *, ProfileInformation> m_items;
    QWidget *m_bottomBar = nullptr;
    QPushButton *m_createButton = nullptr;
    QPushButton *m_removeButton = nullptr;
    QPushButton *m_renameButton = nullptr;
    QPushButton *m_importButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QList<QMetaObject::Connection> m_listConnections;
};
