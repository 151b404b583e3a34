// The yardstick of start-up: a bare Qt Widgets program that shows one empty
// window of the main window's size, prints the moment its event loop first
// runs (CLOCK_MONOTONIC, in ms) and exits. The benchmark starts it beside
// the program, in turn.
#include <time.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(509, 429);
    window.show();
    QTimer::singleShot(0, [] {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        std::printf("%.3f\n", static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return QApplication::exec();
}
