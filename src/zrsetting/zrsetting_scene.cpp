// The settings window's Scene page: the profile list editor beside the
// profile configurator.
#include "zrsetting.h"

#include <QHBoxLayout>

QWidget *ZRSetting::buildScenePage()
{
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);
    return page;
}

void ZRSetting::initEditProfileWidget(const QString &)
{
}

void ZRSetting::updateProfileEditWidgetDisplay(const ProfileInformation &, bool)
{
}
