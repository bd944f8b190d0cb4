#pragma once

#include <QString>
#include <QtTest/QtTest>

namespace TestEnv {

// Points HOME and the XDG folders at a fresh temporary folder for this process,
// so no test ever touches the real user's data. Call before the application
// object exists; CORVALINTH_TEST_MAIN does it.
void isolateHome();

// The temporary HOME made by isolateHome().
QString homePath();

// The project's source folder (for fixtures) and the build folder.
QString sourceDir();
QString binaryDir();

} // namespace TestEnv

// Like QTEST_MAIN, with a QApplication and an isolated HOME.
#define CORVALINTH_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        TestEnv::isolateHome(); \
        QApplication app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        QCoreApplication::setOrganizationName(QStringLiteral("Vostrel")); \
        QCoreApplication::setApplicationName(QStringLiteral("Corvalinth")); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }
