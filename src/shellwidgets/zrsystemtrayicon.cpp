/*
 * Builds a tray icon whose context menu has two entries and turns each entry's trigger into a
 * signal, leaving the actual showing and exiting to the receivers.
 */
#include "zrsystemtrayicon.h"

#include "language/languageutilities.h"
#include "utilities/resourcesfolder.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QMenu>

ZRSystemTrayIcon::ZRSystemTrayIcon(QObject *parent) : QSystemTrayIcon(parent), m_menu(new QMenu)
{
    setIcon(QIcon(ResourcesFolder::filePath(ZRCoreConfiguration::getSoftwareIcon())));
    setToolTip(ZRCoreConfiguration::getSoftwareName());
    QAction *show = m_menu->addAction(
        LanguageUtilities::getTranslation(QStringLiteral("ShowApp"), QStringLiteral("显示主界面")));
    show->setObjectName(QStringLiteral("ShowApp"));
    m_menu->addSeparator();
    QAction *exit = m_menu->addAction(
        LanguageUtilities::getTranslation(QStringLiteral("Exit"), QStringLiteral("退出")));
    exit->setObjectName(QStringLiteral("Exit"));
    connect(show, &QAction::triggered, this, &ZRSystemTrayIcon::sigShowCorvalinth);
    connect(exit, &QAction::triggered, this, &ZRSystemTrayIcon::sigExitCorvalinth);
    setContextMenu(m_menu);
}

ZRSystemTrayIcon::~ZRSystemTrayIcon()
{
    // The menu has no parent, and setContextMenu does not take ownership, so it must be released
    // here. deleteLater leaves the deletion to the event loop.
    m_menu->deleteLater();
}
