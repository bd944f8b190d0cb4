#pragma once

#include <QSystemTrayIcon>

class QMenu;

// The tray icon: the way back to the hidden main window ("ShowApp") and the
// way to end the application ("Exit").
class ZRSystemTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT

public:
    explicit ZRSystemTrayIcon(QObject *parent = nullptr);
    ~ZRSystemTrayIcon() override;

signals:
    void sigShowCorvalinth();
    void sigExitCorvalinth();

private:
    QMenu *m_menu = nullptr;
};
