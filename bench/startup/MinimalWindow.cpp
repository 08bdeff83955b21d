// startup_minimal_window: the yardstick for pinpostapp's start-up. The smallest Qt Widgets
// program with the controls a lookup window needs (two text fields, a button, a list and a
// status bar) in a window of pinpostapp's size, shown the usual way and left running.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal window"));
    window.resize(396, 340);
    auto* target = new QLineEdit(&window);
    target->setGeometry(104, 135, 165, 21);
    auto* search = new QPushButton(QStringLiteral("Search"), &window);
    search->setGeometry(275, 133, 84, 25);
    auto* city = new QLineEdit(&window);
    city->setGeometry(76, 216, 121, 21);
    auto* list = new QListWidget(&window);
    list->setGeometry(273, 216, 101, 86);
    auto* status = new QStatusBar(&window);
    status->setGeometry(0, 321, 396, 19);
    window.show();
    return application.exec();
}
