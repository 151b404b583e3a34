// The application object on Qt.
#include "platform/ui/application.h"
#include <QAccessible>

#include <QIcon>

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

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace win
