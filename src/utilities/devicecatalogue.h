#pragma once

#include <QString>
#include <QStringList>

// Questions about the pad models of the catalogue (utilities_device.cpp)
// that only a few callers ask.
namespace DeviceCatalogue {

// True for the models that report a key's release as well as its press;
// every other model sends one report per press.
bool reportsKeyReleases(const QString &model);

// A pad of the catalogue that this edition does not serve.
struct UnservedPad
{
    QString pad;          // its models and USB ids: "Corvalinth[K19], USB 5548:6668"
    QString edition;      // this edition's code
    QStringList servedBy; // the edition codes that serve it (may be none)
};

// False for a pad this edition serves and for a pair outside the catalogue.
bool findUnservedPad(int vid, int pid, UnservedPad *found);

// For a pad of the catalogue that this edition does not serve: one line
// naming it, this edition and the editions that serve it; empty for a pad
// this edition serves and for a pair outside the catalogue.
QString unservedPadNotice(int vid, int pid);

} // namespace DeviceCatalogue
