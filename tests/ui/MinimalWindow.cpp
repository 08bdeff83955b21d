// minimal_window: the smallest Qt Widgets program that shows a window of the main window's
// size and quits once it is on screen. The yardstick for window_probe's "startup" mode.
#include <QApplication>
#include <QTest>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(396, 340);
    window.show();
    return QTest::qWaitForWindowExposed(&window, 10000) ? 0 : 1;
}
