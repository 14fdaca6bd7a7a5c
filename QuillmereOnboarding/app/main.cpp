#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillmere"));
    window.setMinimumSize(760, 520);
    window.resize(760, 520);
    window.show();
    return app.exec();
}
