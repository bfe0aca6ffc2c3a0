// haldrix-bare-window: an empty Qt window titled "Bare Qt window", the floor against which
// the window program's start-up time under Wine is read.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.resize(170, 380);
    window.show();
    return QApplication::exec();
}
