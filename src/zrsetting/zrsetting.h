#pragma once

#include <QWidget>

class QCheckBox;

// The settings window. For now it carries the Plugins page's OBS Studio
// switch; the other pages are added as they are built.
class ZRSetting : public QWidget
{
    Q_OBJECT

public:
    explicit ZRSetting(QWidget *parent = nullptr);
    ~ZRSetting() override;

    // Folder name and title of the built-in OBS Studio plugin.
    static QString obsPluginFileName();
    static QString obsPluginTitle();

signals:
    // The action palette shows (isEnable) or hides the plugin's actions.
    void sigUpdateActionList(const QString &pluginName, const QString &pluginPath, bool isEnable);

public slots:
    // Enables or disables the OBS Studio plugin for the current model in the
    // store cache, then tells the palette.
    void clickEnableOBSPluginCheckBox(bool checked);

private:
    QCheckBox *m_enableOBSPluginCheckBox = nullptr;
};
