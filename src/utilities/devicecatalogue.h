#pragma once

#include <QString>

// Questions about the pad models of the catalogue (utilities_device.cpp)
// that only a few callers ask.
namespace DeviceCatalogue {

// True for the models that report a key's release as well as its press;
// every other model sends one report per press.
bool reportsKeyReleases(const QString &model);

// For a pad of the catalogue that this edition does not serve: one line
// naming it, this edition and the editions that serve it; empty for a pad
// this edition serves and for a pair outside the catalogue.
QString unservedPadNotice(int vid, int pid);

} // namespace DeviceCatalogue
