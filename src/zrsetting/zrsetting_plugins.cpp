// The settings window's Plugins page: the OBS Studio switch and the drop area
// that installs a plugin folder or archive.
#include "zrsetting.h"

#include "language/languageutilities.h"
#include "utilities/pluginimportstaging.h"
#include "utilities/resourcesfolder.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"
#include "zipmanager/zipmanager.h"
#include "zrstorecachehandler/storecachefile.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

#include <tuple>

namespace {

// The two suffixes never match the same path, since an archive's name ends in ".zip". The
// comparison with endsWith() is case-sensitive, so "clock.sdplugin" is not recognised.
const QString ArchiveSuffix = QStringLiteral(".sdPlugin.zip");
const QString FolderSuffix = QStringLiteral(".sdPlugin");

// The dropped file or folder when it is a plugin archive or folder.
QString droppedPluginPath(const QMimeData *data)
{
    // Only the first URL of a drop counts; further ones are ignored. A URL that is not a local
    // file gives an empty path and is refused below.
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return {};
    const QString path = data->urls().first().toLocalFile();
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    // Kind and suffix have to agree: a folder named "clock.sdPlugin.zip" or a plain file named
    // "clock.sdPlugin" matches neither test and gives an empty path.
    if (info.isFile() && path.endsWith(ArchiveSuffix))
        return info.absoluteFilePath();
    // A folder's path may end with a slash, so both spellings pass here, and importPlugin()
    // accepts both too.
    if (info.isDir() &&
        (path.endsWith(FolderSuffix) || path.endsWith(FolderSuffix + QLatin1Char('/'))))
        return info.absoluteFilePath();
    return {};
}

} // namespace

QWidget *ZRSetting::buildPluginsPage()
{
    m_pluginsPage = new QWidget(this);
    m_pluginsPage->setObjectName(QStringLiteral("settingPage"));
    m_pluginsPage->setAcceptDrops(true);
    // The page is a plain QWidget without drag handlers of its own, so the window watches its
    // events instead. setAcceptDrops() is needed as well, or Qt would deliver no drag events to
    // filter.
    m_pluginsPage->installEventFilter(this);
    auto *outer = new QHBoxLayout(m_pluginsPage);
    outer->setContentsMargins(20, 20, 20, 20);
    auto *column = new QVBoxLayout;
    outer->addStretch();
    outer->addLayout(column, 1);
    outer->addStretch();

    m_importPluginTips = new QLabel(
        LanguageUtilities::getTranslation(
            QStringLiteral("ImportPluginTips"),
            QStringLiteral("将插件文件夹或者插件压缩包拖放到此界面，程序会自动加载插件")),
        m_pluginsPage);
    m_importPluginTips->setWordWrap(true);
    m_importPluginTips->hide();
    column->addWidget(m_importPluginTips);

    m_enableOBSPluginCheckBox =
        new QCheckBox(LanguageUtilities::getTranslation(QStringLiteral("EnableOBSStudsioPlugin"),
                                                        QStringLiteral("启用 OBS Studsio 插件")),
                      m_pluginsPage);
    m_enableOBSPluginCheckBox->setObjectName(QStringLiteral("enableOBSPluginCheckBox"));
    m_enableOBSPluginCheckBox->setFixedHeight(30);
    m_enableOBSPluginCheckBox->setStyleSheet(QStringLiteral(
        "QCheckBox { color: white; } QCheckBox::indicator { width: 18px; height: 18px; } "
        "QCheckBox:focus { outline: none; }"));
    // Only a click by the user triggers clicked, so setting the check mark from code does not
    // rewrite the store cache.
    connect(m_enableOBSPluginCheckBox, &QCheckBox::clicked, this,
            &ZRSetting::clickEnableOBSPluginCheckBox);
    column->addWidget(m_enableOBSPluginCheckBox);
    column->addStretch();
    return m_pluginsPage;
}

// A read, change and write cycle on the store cache for the current model. A failed read or write
// returns early, so the turned-off record and sigUpdateActionList follow only a change that was
// saved.
void ZRSetting::clickEnableOBSPluginCheckBox(bool checked)
{
    QJsonObject root;
    if (!StoreCacheFile::readForUpdate(root))
        return;
    // A missing "plugins" value gives an empty array, so a new or reset cache needs no special
    // case. The array is a copy and has to be inserted into root again after the change.
    QJsonArray plugins = root.value(QLatin1String("plugins")).toArray();
    const int index = StoreCacheFile::findEntry(plugins, obsPluginTitle(), obsPluginFileName());
    const QString model = Utilities::getCurrentDevice();

    if (checked) {
        // The new entry is used only when index is -1. With an existing entry for model A,
        // switching on for B makes its list A, B; switching off for B leaves A, and switching off
        // for A then removes the entry.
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
    // OBS Studio is offered on most models without an entry: the switch also
    // records that it was turned off here, or on again.
    ZRStoreCacheHandler::setBuiltInObsStudioTurnedOff(model, !checked);
    emit sigUpdateActionList(obsPluginFileName(),
                             ResourcesFolder::filePath(QStringLiteral("plugins")), checked);
}

// Returns true only when a drop led to an import that importPlugin() accepted; a drag that is
// merely moving over the page gets its accept flag set and false. The cast is unchecked, so
// callers may pass only drag-enter, drag-move and drop events.
bool ZRSetting::handlePluginDrop(QEvent *event)
{
    auto *drop = static_cast<QDropEvent *>(event); // QDragEnterEvent derives from it
    if (!m_pluginDropEnabled) {
        drop->setAccepted(false);
        return false;
    }
    const QString path = droppedPluginPath(drop->mimeData());
    // Qt sends the drop only if the drag was accepted before, so the path is checked on the
    // earlier events and again on the drop itself.
    drop->setAccepted(!path.isEmpty());
    if (path.isEmpty() || event->type() != QEvent::Drop)
        return false;
    return importPlugin(path);
}

// The result means different things: for a folder, true says the plugin is installed; for an
// archive it says only that extraction was requested, and later failures are just logged.
bool ZRSetting::importPlugin(const QString &path)
{
    const bool archive = path.endsWith(ArchiveSuffix);
    QString name;
    // completeBaseName() cuts only the last suffix, so "clock.sdPlugin.zip" becomes
    // "clock.sdPlugin", the same name its folder would have. For folders cleanPath() removes a
    // trailing slash first, because fileName() would be empty with it.
    if (archive)
        name = QFileInfo(path).completeBaseName();
    else if (path.endsWith(FolderSuffix) || path.endsWith(FolderSuffix + QLatin1Char('/')))
        name = QFileInfo(QDir::cleanPath(path)).fileName();
    else
        return false;

    const QString pluginsFolder = Utilities::getCorvalinthPluginsPath();
    const QFileInfo installed(pluginsFolder + QLatin1Char('/') + name);
    // exists() follows links and is false for a link whose target is gone, so isSymLink() is
    // needed to notice that the name is taken.
    if (installed.exists() || installed.isSymLink()) {
        const QMessageBox::StandardButton answer = CustomMessageBox::showQuestionMessageBox(
            nullptr,
            LanguageUtilities::getTranslation(QStringLiteral("Tips"), QStringLiteral("提示")),
            LanguageUtilities::getTranslation(
                QStringLiteral("FindTheSamePlugin"),
                QStringLiteral("插件目录中已存在相同插件，是否继续？")),
            QMessageBox::Yes | QMessageBox::No);
        // Any answer but Yes, including a closed dialog, stops the import. Nothing has been staged
        // yet, so there is nothing to clean up.
        if (answer != QMessageBox::Yes)
            return false;
    }

    // Folders and archives alike go into a staging folder first, are checked
    // there, and only a complete plugin folder with a manifest moves into place.
    const QString staging = PluginImportStaging::create(pluginsFolder);
    if (staging.isEmpty())
        return false;

    if (!archive) {
        // The copy goes into a subfolder called name, because finishImport() passes the staging
        // folder and that name to the install step.
        if (!Utilities::copyDirectoryFiles(path, staging + QLatin1Char('/') + name, false)) {
            qWarning().noquote() << "importPlugin: the plugin folder could not be copied:" << path;
            PluginImportStaging::remove(staging);
            return false;
        }
        return finishImport(staging, name);
    }

    auto *zip = new ZipManager(this);
    // Staging and name are captured by value, since the handler may run after this method has
    // returned. Both handlers free zip with deleteLater() because they run inside one of its own
    // signals, and both are connected before unPackage() starts so that no result is missed.
    connect(zip, &ZipManager::unPackageFinish, this, [this, zip, staging, name] {
        zip->deleteLater();
        std::ignore = finishImport(staging, name);
    });
    connect(zip, &ZipManager::unPackageFailed, this,
            [zip, staging](const QString &, const QString &info) {
                zip->deleteLater();
                qWarning().noquote() << "importPlugin: the archive could not be extracted:" << info;
                PluginImportStaging::remove(staging);
            });
    zip->unPackage(path, staging, QString(), false);
    return true;
}

// The common last step for folders and archives. The store cache is updated before sigLoadPlugin
// goes out, so a receiver that looks there finds the plugin; if the install fails, neither
// happens.
bool ZRSetting::finishImport(const QString &stagingFolder, const QString &name)
{
    const QString pluginsFolder = Utilities::getCorvalinthPluginsPath();
    if (!PluginImportStaging::install(stagingFolder, name, pluginsFolder))
        return false;
    const QString target = pluginsFolder + QLatin1Char('/') + name;
    ZRStoreCacheHandler::updateStoreCacheData(QStringLiteral("plugins"), QString(), name, target,
                                              QString(), QStringLiteral("install"));
    emit sigLoadPlugin(name, pluginsFolder);
    return true;
}
