#include "updater.h"

#include "language/languageutilities.h"
#include "widgets/custommessagebox.h"

#include <QDebug>

Updater::Updater(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(Qt::WindowCloseButtonHint);
}

Updater::~Updater() = default;

void Updater::checkForUpdates(bool inBackground)
{
    qInfo() << "update check: no update service is configured for this build";
    if (inBackground)
        return;
    CustomMessageBox::information(
        nullptr, LanguageUtilities::getTranslation(QStringLiteral("Tips"), QStringLiteral("提示")),
        LanguageUtilities::getTranslation(
            QStringLiteral("NoUpdateService"),
            QStringLiteral("此版本没有更新服务，请手动获取新版本。")));
}
