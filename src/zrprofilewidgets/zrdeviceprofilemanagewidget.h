#pragma once

#include "shareddata/shareddata.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class ZRDevicePicture;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ZRBaseSelectButton;
class ZRRadioButton;

// The side panel of the main window: the scenes (profiles) of one pad model as
// a column of radio buttons in their display order, buttons to create, remove
// and edit scenes, and the device selector with a picture of the model. It
// owns no profile data: it mirrors the profile store's list, keeps the display
// order in the cache database and turns clicks into signals for the main
// window. Profile-switching keys move through it to a given, the previous, the
// next or the default scene; every change of scene goes out as sigSelectProfile.
//
// GUI thread only. Signal connections are direct, so a listener may call back
// into the panel before an emitting operation returns: no operation keeps a
// position or button it found across one of its own signals.
class ZRDeviceProfileManageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZRDeviceProfileManageWidget(QWidget *parent = nullptr);
    ~ZRDeviceProfileManageWidget() override;

    // Rebuilds the scene buttons of the model (a model identifier).
    void initProfileWidgetDisplay(const QString &device);
    // Shows the model's picture and, for the one model that has it, the Save button.
    void updateEquipmentModelImage(const QString &device);
    // Selects a device by its display name and announces it.
    void setUsbDevice(const QString &deviceName);
    // The scenes of the buttons in display order.
    QList<ProfileInformation> getProfileInformationList() const;
    // Clicks the scene's button unless it is checked.
    void clickSceneFollowingDefaultScene(const ProfileInformation &profileInformation);
    // Moves a scene button; to may be the number of buttons (the end).
    void onAdjustProfileDisplaySequence(int from, int to);

    // For tests and the main window: the device selector and the scene
    // buttons in display order.
    ZRBaseSelectButton *deviceSelector() const { return m_deviceSelect; }
    QList<ZRRadioButton *> profileButtons() const;
    QPushButton *createButton() const { return m_createButton; }
    QPushButton *removeButton() const { return m_removeButton; }
    QPushButton *editButton() const { return m_editButton; }
    QPushButton *saveButton() const { return m_saveButton; }

signals:
    void sigSelectTheme(QListWidgetItem *theme);
    void sigSelectProfile(const ProfileInformation &profileInformation);
    void sigCreateProfile();
    void sigRemoveProfile(const ProfileInformation &profileInformation);
    void sigOpenEditProfileWidget();
    void sigUsbDeviceChanged(const QString &device);
    void sigSaveSettings();

public slots:
    void onAddProfile(const ProfileInformation &profileInformation);
    void onRenameProfile(const ProfileInformation &newProfileInformation);
    void onDeleteProfile(const ProfileInformation &profileInformation);
    // A scene-switch key: a folder name (with or without ".sdProfile"),
    // "PreviousScene", or anything else for the next scene.
    void onSwitchProfile(const QString &ProfileUUID);
    void onSwitchToDefaultProfile();
    void onSwitchToPreviousProfile();
    void onSwitchToNextProfile();
    void onSwitchToDefaultTheme();
    void onClickProfileItem(bool checked);
    void onClickRemoveProfile();
    void onDeviceChanged(int index);

private:
    ZRRadioButton *makeProfileButton(const ProfileInformation &profile);
    void removeAllProfileButtons();
    // Takes the button out of the list and deletes it once control is back
    // in the event loop (it may be the sender of the signal being handled).
    void discardProfileButton(ZRRadioButton *button);
    ZRRadioButton *findProfileButton(const ProfileInformation &profile) const;
    ZRRadioButton *checkedProfileButton() const;
    static void clickUnlessChecked(ZRRadioButton *button);
    void storeDisplayOrder(const QString &device) const;

    QWidget *m_listContainer = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QWidget *m_buttonBar = nullptr;
    QWidget *m_deviceSection = nullptr;
    QLabel *m_deviceLabel = nullptr;
    ZRBaseSelectButton *m_deviceSelect = nullptr;
    QPushButton *m_saveButton = nullptr;
    ZRDevicePicture *m_devicePicture = nullptr;
    QHash<ZRRadioButton *, ProfileInformation> m_profileButtons;
    QPointer<ZRRadioButton> m_selectedButton;

    QPushButton *m_createButton = nullptr;
    QPushButton *m_removeButton = nullptr;
    QPushButton *m_editButton = nullptr;
};
