#pragma once

#include <QString>
#include <QtTest/QtTest>

namespace TestEnv {

// Points HOME and the XDG folders at a fresh temporary folder for this process,
// so no test ever touches the real user's data. Call before the application
// object exists; CORVALINTH_TEST_MAIN does it.
void isolateHome();

// Under ThreadSanitizer only: gives Qt's global thread pool one thread, so
// that the parts of Qt's own image work run one after another (the sanitizer
// cannot see Qt's hand-overs between pool threads, see tests/tsan.supp).
void limitQtThreadPool();

// The temporary HOME made by isolateHome().
QString homePath();

// The project's source folder (for fixtures) and the build folder.
QString sourceDir();
QString binaryDir();

// A file's whole content; "<missing>" when it cannot be read.
QByteArray readFile(const QString &path);
// Writes bytes as the file's whole content, making its folder first; false
// when any of it could not be written.
bool writeFile(const QString &path, const QByteArray &bytes);
// Writes bytes of the file's own length over an existing file in place and
// puts its modification time back: what tells one state of a file from
// another without reading it (inode, size, time) stays the same, as after two
// writes within one tick of the file system's clock. False when the length
// differs or any of it failed.
bool rewriteKeepingIdentity(const QString &path, const QByteArray &bytes);

} // namespace TestEnv

// The tests wait for events. On a machine busy with other work an event may
// come far later than Qt's default ceiling of five seconds, so the forms
// without a time-out wait up to a generous one (they still end as soon as the
// condition holds).
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#define QTRY_VERIFY2(expr, messageExpression)                                                      \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 20000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

// Like QTEST_MAIN, with a QApplication and an isolated HOME.
#define CORVALINTH_TEST_MAIN(TestObject)                                                           \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TestEnv::isolateHome();                                                                    \
        QApplication app(argc, argv);                                                              \
        TestEnv::limitQtThreadPool();                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));                          \
        QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));                        \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
