#pragma once

#include <QString>
#include <QStringList>

class QProcess;

// The splash program "SplashScreen" beside the executable, shown while the
// main window is being built. One per process.
class SplashScreenLauncher
{
public:
    // The application version shown on the splash screen.
    static QString applicationVersion();

    // The six arguments of the splash program for the current edition: image,
    // "1" or "0" for drawing the texts, product name, "Version: " and the
    // version (both empty in the editions whose id begins with "Dromvale"),
    // centre text, and an empty text.
    static QStringList arguments();

    // Starts the program in the executable's folder and waits up to
    // Timings::SplashStart for it to start; a missing program only costs that
    // wait. The process is ended with the application object at the latest,
    // and ends by itself when the application dies.
    static void start();
    // Ends the splash program; nothing when it is not running.
    static void close();

private:
    static QProcess *&process();
};
