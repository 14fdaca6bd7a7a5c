// The floor the start-up benchmark measures the application against: a bare Qt window
// of the settings window's size, with nothing in it.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(760, 520);
    window.show();
    return app.exec();
}
