// The application object on Qt.
#include "platform/ui/application.h"
#include <QAccessible>

#include <QIcon>

#include <cstdio>
#include <cstdlib>

#include "controls_impl.h"
#include "platform/ui/qt/tsan.h"

// The icon lives in this static library, whose resources are registered by
// hand (outside any namespace, as Qt declares them).
static void InitResources() { Q_INIT_RESOURCE(sodrel); }

namespace win {

std::string ApplicationTitle() { return QApplication::applicationName().toStdString(); }

TForm* ActiveForm() { return qobject_cast<TForm*>(QApplication::activeWindow()); }

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InitResources();
    setWindowIcon(QIcon(QStringLiteral(":/sodrel.png")));
    QAccessible::installFactory(&AccessibleFor);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    TAKE_OVER(event);  // a posted message: see platform/tsan.h
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

bool TConsoleApplication::notify(QObject* receiver, QEvent* event) {
    TAKE_OVER(event);
    try {
        return QCoreApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sodrel: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "sodrel: an unknown fault\n");
    }
    std::fflush(stderr);
    std::_Exit(3);
}

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace win
