// The yardstick of start-up: a bare Qt Widgets program that shows one empty
// window of the main window's size, prints the moment its event loop first
// runs (CLOCK_MONOTONIC, in ms) and exits. The benchmark starts it beside
// the program, in turn.
//
// With --text the window holds one line edit with the segment's text: what
// any window that shows a line of text pays before its first picture (the
// system's font configuration read, the font database filled), and an
// empty window never does.
#include <time.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(509, 429);
    // Goes before the window does.
    std::unique_ptr<QLineEdit> line;
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        line = std::make_unique<QLineEdit>(QStringLiteral("10.100.40"), &window);
        line->move(80, 19);
    }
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
