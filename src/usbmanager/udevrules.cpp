#include "udevrules.h"

#include "utilities/utilities.h"

#include <QList>
#include <QStringList>

namespace {

QString hexId(int id)
{
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

} // namespace

QString UdevRules::fileName()
{
    return QStringLiteral("70-corvalinth.rules");
}

QString UdevRules::installedPath()
{
    return QStringLiteral("/etc/udev/rules.d/") + fileName();
}

QString UdevRules::installCommand()
{
    return QStringLiteral("bash scripts/install-udev-rules.sh");
}

QByteArray UdevRules::text()
{
    // One pair of rules per id pair, in catalogue order; a pair shared by two
    // models is written once, naming both.
    QList<QPair<int, int>> pairs;
    QList<QStringList> models;
    for (const QString &model : Utilities::getAllDevices()) {
        int vid = 0;
        int pid = 0;
        if (!Utilities::getDeviceVidPid(model, &vid, &pid))
            continue;
        const qsizetype index = pairs.indexOf(qMakePair(vid, pid));
        if (index >= 0) {
            models[index] << model;
        } else {
            pairs << qMakePair(vid, pid);
            models << QStringList{model};
        }
    }

    QString out;
    out +=
        QStringLiteral(
            "# Corvalinth: read and write access for the user logged in at the seat (the\n"
            "# \"uaccess\" tag) to the supported pads' hidraw and USB nodes and to /dev/uinput,\n"
            "# which carries synthetic keys and mouse events on Wayland sessions.\n"
            "# Generated from the application's device catalogue (corvalinth-udev-rules);\n"
            "# do not edit. Installed by %1 as %2.\n")
            .arg(installCommand(), installedPath());
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const QString vid = hexId(pairs.at(i).first);
        const QString pid = hexId(pairs.at(i).second);
        out += QStringLiteral("\n# %1\n").arg(models.at(i).join(QStringLiteral(", ")));
        out += QStringLiteral("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%1\", "
                              "ATTRS{idProduct}==\"%2\", TAG+=\"uaccess\"\n")
                   .arg(vid, pid);
        out += QStringLiteral("SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", "
                              "ATTR{idVendor}==\"%1\", ATTR{idProduct}==\"%2\", "
                              "TAG+=\"uaccess\"\n")
                   .arg(vid, pid);
    }
    out += QStringLiteral("\n# The virtual keyboard and mouse of Wayland sessions\n"
                          "KERNEL==\"uinput\", SUBSYSTEM==\"misc\", "
                          "OPTIONS+=\"static_node=uinput\", TAG+=\"uaccess\"\n");
    return out.toUtf8();
}
