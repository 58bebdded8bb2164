// The peer of the launcher's start: a Qt Widgets program that starts, runs its event
// loop once and ends, as the launcher does when there is nothing to copy.
#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
