// The reference of the start-up benchmark: a minimal Qt Widgets program that
// shows one main window with a label and then idles.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal window"));
    window.setCentralWidget(new QLabel(QStringLiteral("Minimal window")));
    window.resize(900, 600);
    window.show();
    return app.exec();
}
