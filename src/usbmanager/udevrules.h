#pragma once

#include <QByteArray>
#include <QString>

// The udev rules that let the user logged in at the seat use the pads and the
// virtual input device without root: the "uaccess" tag on the hidraw and USB
// nodes of every vendor and product id pair of the device catalogue, and on
// /dev/uinput. Nothing is made world-writable. The text is generated from the
// catalogue, so the shipped file (dist/udev) and the pads the application
// looks for cannot disagree.
class UdevRules
{
public:
    UdevRules() = delete;

    // "70-corvalinth.rules": numbered before the rules that turn the tag into
    // access for the seat's user.
    static QString fileName();
    // Where the run script installs the file.
    static QString installedPath();
    // What a user runs to install it (from the project folder).
    static QString installCommand();
    // The whole rules file.
    static QByteArray text();
};
