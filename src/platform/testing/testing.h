// platform/testing: the seams only tests link; nothing here ships.
//
// The one way tests replace a platform service. Only the tests link this
// room (the test builds of the services and the desktop, through link-time
// substitution at services/seams.h and ui/seams.h); no shipped binary has
// any of it.
//
// A test holds a TScopedFakes for as long as it replaces anything; each
// function below then replaces one service, and when the last TScopedFakes
// ends every service is the real one again, whichever were replaced. Fixtures
// hold one as a member; nothing is restored by hand.
//
// Seams are set only while no thread of the platform layer runs: in a test's
// set-up, or after the sweeps it started have ended (their thread group is
// empty). The services read them without a lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/hostinfo.h"
#include "platform/services/windows.h"
#include "platform/ui/shell.h"

namespace win {

class TConsoleLauncher;

namespace testing {

class SODREL_API TScopedFakes {
public:
    TScopedFakes();
    ~TScopedFakes();
    TScopedFakes(const TScopedFakes&) = delete;
    TScopedFakes& operator=(const TScopedFakes&) = delete;
};

// Sockets (winsock.h). Start-ups fail while set.
SODREL_API void FailStartup(bool fail);
// nullopt: gethostname fails. Otherwise the name it reports.
SODREL_API void SetHostName(std::optional<std::string> name);
// The addresses gethostbyname reports for `name` (dotted texts); an empty
// list gives an entry without addresses. Other names are looked up for real.
SODREL_API void SetHostAddresses(const std::string& name, std::vector<std::string> addresses);
// The address conversion also rejects every text `accept` refuses.
SODREL_API void SetAddressFilter(std::function<bool(const std::string&)> accept);

// Loader (windows.h): libraries are looked for in `directory` alone.
SODREL_API void SetLibraryDirectory(const std::string& directory);

// Ticks (windows.h): the tick count reads `now` at this moment and runs on.
SODREL_API void SetTickCount(DWORD now);

// Threads (threads.h): the next `count` thread creations are refused by
// "the system" (EAGAIN).
SODREL_API void RefuseThreads(int count);
// Threads (threads.h): `ending` runs on each thread of a job queue that has
// found nothing left to do, as it ends, holding no lock of the queue's.
SODREL_API void SetJobThreadEnding(std::function<void()> ending);

// Neighbour table (hostinfo.h): answered from `table` (dotted address to
// entry) alone; an address not in it has no entry, and is on the link when
// it is of the segment `link` ("a.b.c"), the one the table is of.
SODREL_API void SetNeighbours(std::map<std::string, TNeighbour> table, const std::string& link = "");
// Names (hostinfo.h): `lookUp` answers every name lookup, on the thread that
// looks up, and may take as long as it likes. A test that blocks it lets it
// go, and waits for the lookups to end, before its fakes end.
SODREL_API void SetHostNameLookup(std::function<std::string(const std::string& address)> lookUp);
// Maker registry (hostinfo.h): `file` alone is read.
SODREL_API void SetMakerRegistry(const std::string& file);
// Datagram questions (datagram.h): `exchange` answers every one, on the
// thread that asks (nullopt: no answer), and nothing is sent; nullptr
// sends them for real.
SODREL_API void SetDatagramExchange(
    std::function<std::optional<std::vector<std::uint8_t>>(const std::string& address, WORD port,
                                                           const std::vector<std::uint8_t>& question)>
        exchange);

// Boxes (shell.h): every modal box goes to `hook`, which returns the button
// the user would press (IDOK or IDCANCEL).
using TBoxHook = std::function<int(TBoxKind kind, const std::string& caption, const std::string& text)>;
void SetBoxHook(TBoxHook hook);

// Context menus (shell.h): `hook` is shown the captions and returns the index
// of the item the user chooses, or -1 for none.
using TMenuHook = std::function<int(const std::vector<std::string>& captions)>;
void SetMenuHook(TMenuHook hook);
// The same, shown the items themselves (their check marks, their
// submenus); each level of the menu is a call of its own.
using TMenuItemsHook = std::function<int(const std::vector<TMenuItem>& items)>;
void SetMenuItemsHook(TMenuItemsHook hook);
// Notifications (shell.h): each goes to `notify` and nothing is shown; the
// notifier's place comes and goes through `notifier`.
using TNotifyHook = std::function<void(const std::string& title, const std::string& text)>;
void SetNotifyHook(TNotifyHook notify, std::function<void(bool on)> notifier = {});
// The save dialog (shell.h): `hook` is offered the suggested name and returns
// the file the user chose, or nullopt for Cancel.
using TSaveFileHook = std::function<std::optional<std::string>(const std::string& suggested)>;
void SetSaveFileHook(TSaveFileHook hook);
// The box asking for a line of text (shell.h): `hook` is offered the prompt
// and the text it starts with, and returns the user's text, or nullopt for
// Cancel.
using TTextHook = std::function<std::optional<std::string>(const std::string& prompt, const std::string& initial)>;
void SetTextHook(TTextHook hook);
// The box of choices (shell.h): `hook` is offered its text, the choices and
// the one chosen to start with, and returns the index chosen, or nullopt for
// Cancel.
using TChoiceHook =
    std::function<std::optional<int>(const std::string& text, const std::vector<std::string>& choices, int current)>;
void SetChoiceHook(TChoiceHook hook);

// The console ping (console.h): started through `launcher` instead of the
// system's way.
void SetConsoleLauncher(std::shared_ptr<TConsoleLauncher> launcher);

// Windows: the program (its full path) and the command line the console
// ping would start go to `start` instead of to the system
// (console_win32.cpp).
void SetProcessStarter(std::function<bool(const std::string& application, const std::string& commandLine)> start);

// The error report's Cancel (application.h) calls `terminate` instead of
// ending the process.
void SetTerminate(std::function<void()> terminate);

// For a seam of another library of the platform (the desktop's): `restore`
// runs when the last TScopedFakes ends.
SODREL_API void OnRestore(void (*restore)());

}  // namespace testing
}  // namespace win
