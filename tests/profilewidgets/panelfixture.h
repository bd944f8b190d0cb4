#pragma once

#include "testmain.h"

#include "language/languageutilities.h"
#include "sqlite3cli.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QLabel>
#include <QPushButton>

#include <functional>

// Shared set-up of the scene panel tests: the real profile store on the
// temporary data location, scenes made through it, the stored display order
// read back with the sqlite3 tool, and a hand that answers modal questions.
namespace PanelFixture {

inline const QString kDevice = QStringLiteral("Corvalinth[K15V2]");

inline ZRProfileManager *store()
{
    return ZRProfileManager::instance();
}

inline void useLanguage(const QString &code)
{
    if (LanguageUtilities::languageHash.isEmpty())
        LanguageUtilities::initLanguage();
    LanguageUtilities::setLanguageString(code);
}

// Drops the store and everything it wrote: profiles, settings, cache
// database; then makes the tables start-up makes (the edition's device list,
// the device's scene order).
inline void resetStore(const QString &device = kDevice)
{
    ZRProfileManager::release();
    QDir(Utilities::getCorvalinthProfilePath()).removeRecursively();
    QDir(Utilities::getCorvalinthConfigPath()).removeRecursively();
    QFile::remove(Utilities::getCorvalinthConfigFilePath());
    QDir().mkpath(Utilities::getCorvalinthConfigPath());
    sqlite3Lines(Utilities::getDataCacheFilePath(),
                 QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (\"Device\" TEXT)")
                     .arg(ZRCoreConfiguration::getSoftwareUUID()));
    Utilities::saveCurrentDevice(device);
    QVERIFY(Utilities::ensureDisplayProfileTable(device));
}

// The store's list entry of a made profile.
inline ProfileInformation entryOf(const ProfileData &profile, const QString &device = kDevice)
{
    for (const ProfileInformation &entry : store()->getManifestProfileNameList().value(device)) {
        if (entry.FolderName == profile.FolderName)
            return entry;
    }
    return {};
}

// count new scenes of the device (the current device from now on), the
// first one made current.
inline QList<ProfileInformation> makeScenes(int count, const QString &device = kDevice)
{
    Utilities::saveCurrentDevice(device);
    QList<ProfileInformation> made;
    for (int i = 0; i < count; ++i) {
        const ProfileData profile = store()->createProfile(device);
        if (i == 0) {
            Utilities::saveDeviceConfig(device, profile.FolderName, profile.FolderPath);
            store()->setCurrentProfile(profile.FolderName, profile.FolderPath);
        }
        made.append(entryOf(profile, device));
    }
    return made;
}

inline QStringList folderNames(const QList<ProfileInformation> &profiles)
{
    QStringList names;
    for (const ProfileInformation &profile : profiles)
        names.append(profile.FolderName);
    return names;
}

// The display order of the device as "DataCache.db" holds it.
inline QStringList storedOrder(const QString &device = kDevice)
{
    return sqlite3Lines(Utilities::getDataCacheFilePath(),
                        QStringLiteral("SELECT Profile FROM \"%1\"").arg(device));
}

// Clicks the button in the next application message box that opens; the
// texts of that box are kept in *title and *text when given.
inline void answerNextQuestion(QMessageBox::StandardButton answer, QString *title = nullptr,
                               QString *text = nullptr)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, title, text] {
        auto *box = qobject_cast<CustomMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        if (title)
            *title = box->windowTitle();
        if (text) {
            for (QLabel *label : box->findChildren<QLabel *>()) {
                if (!label->text().isEmpty())
                    *text = label->text();
            }
        }
        if (answer == QMessageBox::NoButton)
            box->reject();
        else
            box->button(answer)->click();
    });
    poll->start();
}

// Runs job on the next modal widget of type W once it is up.
template<typename W>
void whenModal(std::function<void(W *)> job)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, job] {
        auto *widget = qobject_cast<W *>(QApplication::activeModalWidget());
        if (!widget || !widget->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        job(widget);
    });
    poll->start();
}

} // namespace PanelFixture
