// The application object on Qt.
#include "platform/ui/application.h"

#include <QAccessible>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls_impl.h"
#include "platform/ui/qt/tsan.h"

// The icon lives in this static library, whose resources are registered by
// hand (outside any namespace, as Qt declares them).
static void InitResources() { Q_INIT_RESOURCE(sodrel); }

namespace win {

std::string ApplicationTitle() { return QApplication::applicationName().toStdString(); }

TForm* ActiveForm() { return qobject_cast<TForm*>(QApplication::activeWindow()); }

bool HasDisplay(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0) return true;
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InitResources();
    setWindowIcon(QIcon(QStringLiteral(":/sodrel.png")));
    QAccessible::installFactory(&AccessibleFor);
    // The window speaks Chinese in every locale: so do Qt's own parts of it
    // (the file dialog, OK and Cancel), from Qt's own catalogue where it is
    // installed (Debian: qt6-translations-l10n); English without it.
    auto* qt = new QTranslator(this);  // the application's own
    if (qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qt);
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
