#include "zrsetting.h"

#include "language/languageutilities.h"
#include "utilities/resourcesfolder.h"
#include "utilities/utilities.h"
#include "zrstorecachehandler/storecachefile.h"

#include <QCheckBox>
#include <QVBoxLayout>

ZRSetting::ZRSetting(QWidget *parent) : QWidget(parent)
{
    m_enableOBSPluginCheckBox =
        new QCheckBox(LanguageUtilities::getTranslation(QStringLiteral("EnableOBSStudsioPlugin"),
                                                        QStringLiteral("启用 OBS Studsio 插件")),
                      this);
    m_enableOBSPluginCheckBox->setFixedHeight(30);
    connect(m_enableOBSPluginCheckBox, &QCheckBox::clicked, this,
            &ZRSetting::clickEnableOBSPluginCheckBox);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_enableOBSPluginCheckBox);
    layout->addStretch();

    setParent(nullptr);
    setWindowFlags(Qt::WindowCloseButtonHint);
    setWindowTitle(
        LanguageUtilities::getTranslation(QStringLiteral("Setting"), QStringLiteral("设置")));
    setFixedSize(700, 540);
}

ZRSetting::~ZRSetting() = default;

QString ZRSetting::obsPluginFileName()
{
    return QStringLiteral("com.vostrel.corvalinth.obsstudio.sdPlugin");
}

QString ZRSetting::obsPluginTitle()
{
    return QStringLiteral("OBS Studio");
}

void ZRSetting::clickEnableOBSPluginCheckBox(bool checked)
{
    QJsonObject root;
    if (!StoreCacheFile::readForUpdate(root))
        return;
    QJsonArray plugins = root.value(QLatin1String("plugins")).toArray();
    const int index = StoreCacheFile::findEntry(plugins, obsPluginTitle(), obsPluginFileName());
    const QString model = Utilities::getCurrentDevice();

    if (checked) {
        StoreCacheFile::enableForModel(plugins, index,
                                       StoreCacheFile::newEntry(obsPluginTitle(),
                                                                obsPluginFileName(), QString(),
                                                                QString(), model),
                                       model);
    } else {
        StoreCacheFile::disableForModel(plugins, index, model);
    }

    root.insert(QStringLiteral("plugins"), plugins);
    if (!StoreCacheFile::write(root))
        return;
    emit sigUpdateActionList(obsPluginFileName(),
                             ResourcesFolder::filePath(QStringLiteral("plugins")), checked);
}
