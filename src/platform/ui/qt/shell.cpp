// Boxes, menus, the save dialog, the clipboard and notifications on Qt
// (freedesktop's, over D-Bus).
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QVariantMap>
#include <algorithm>
#include <cstdio>
#include <map>

#include "controls_impl.h"
#include "platform/ui/application.h"
#include "platform/ui/shell.h"

namespace win {

int SystemBox(TForm* parent, TBoxKind kind, const std::string& caption, const std::string& text) {
    const QString c = QString::fromStdString(caption), t = QString::fromStdString(text);
    if (kind == TBoxKind::Message) {
        QMessageBox::information(parent, c, t);
        return IDOK;
    }
    if (kind == TBoxKind::Question) {
        auto pressed = QMessageBox::question(parent, c, t, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
        return pressed == QMessageBox::Ok ? IDOK : IDCANCEL;
    }
    // An error also goes to the standard error output, where a desktop
    // session keeps it (the journal, ~/.xsession-errors) after the box has
    // gone; its carriage returns as line ends.
    std::string logged = text;
    std::replace(logged.begin(), logged.end(), '\r', '\n');
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), logged.c_str());
    auto pressed = QMessageBox::critical(parent, c, t, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return pressed == QMessageBox::Ok ? IDOK : IDCANCEL;
}

namespace {
// Fills `menu` with `items`, submenus included, noting which action is
// which command.
void AddItems(QMenu& menu, const std::vector<TMenuItem>& items, std::map<QAction*, const TMenuItem*>& commands) {
    for (const TMenuItem& item : items) {
        if (item.Separator()) {
            menu.addSeparator();
            continue;
        }
        const QString caption = QString::fromStdString(item.Caption);
        if (!item.Items.empty()) {
            AddItems(*menu.addMenu(caption), item.Items, commands);
            continue;
        }
        QAction* action = menu.addAction(caption);
        action->setCheckable(item.Checked);
        action->setChecked(item.Checked);
        // Shown beside the caption; the key itself belongs to the grid.
        if (!item.Shortcut.empty()) {
            action->setShortcut(QKeySequence(QString::fromStdString(item.Shortcut)));
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        commands[action] = &item;
    }
}
}  // namespace

const TMenuItem* SystemMenu(TForm* parent, const std::vector<TMenuItem>& items, int x, int y) {
    QMenu menu(parent);
    std::map<QAction*, const TMenuItem*> commands;
    AddItems(menu, items, commands);
    QAction* chosen = menu.exec(QPoint(x, y));
    auto it = commands.find(chosen);
    return it == commands.end() ? nullptr : it->second;
}

// Nothing to show in a notification area: freedesktop's notifications need
// no icon of ours.
void SystemNotifier(TForm*, bool, const std::string&) {}

bool SystemNotify(TForm*, const std::string& title, const std::string& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;  // no session bus: nothing to tell it to
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Only a service that runs: none is started for us, and where none
    // runs the bus answers with an error that nobody waits for.
    notify.setAutoStartService(false);
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("org.sodrel.Sodrel")}};
    // The body may be read as markup: what it names is shown as text.
    notify << QStringLiteral("Sodrel") << 0u << QStringLiteral("sodrel") << QString::fromStdString(title)
           << QString::fromStdString(text).toHtmlEscaped() << QStringList() << hints << -1;
    return bus.send(notify);
}

std::optional<std::string> SystemSaveFileName(TForm* parent, const std::string& title, const std::string& suggested,
                                              const std::string& kind) {
    const QString file = QFileDialog::getSaveFileName(parent, QString::fromStdString(title),
                                                      QString::fromStdString(suggested), QString::fromStdString(kind));
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

bool SetClipboardText(TForm*, const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(QString::fromStdString(text));
    return true;
}

std::optional<std::string> SystemAskText(TForm* parent, const std::string& prompt, const std::string& initial) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, QString::fromStdString(ApplicationTitle()), QString::fromStdString(prompt),
                              QLineEdit::Normal, QString::fromStdString(initial), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
}

std::optional<int> SystemAskChoice(TForm* parent, const std::string& text, const std::vector<std::string>& choices,
                                   int current) {
    QStringList items;
    for (const std::string& c : choices) items << QString::fromStdString(c);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(parent, QString::fromStdString(ApplicationTitle()),
                                                 QString::fromStdString(text), items, current, false, &ok);
    if (!ok) return std::nullopt;
    const qsizetype at = items.indexOf(chosen);
    if (at < 0) return std::nullopt;
    return static_cast<int>(at);
}

}  // namespace win
