// Where a test build puts its fakes in front of the system's services.
//
// Link-time substitution: each function below is defined twice. The program
// links services/seams_none.cpp, where every one answers "the system's own";
// the tests link platform/testing/services_seams.cpp instead, which answers
// from what a test set (platform/testing/testing.h). So nothing a test can
// set is in a shipped binary.
//
// Called by the services of each system; the answers change only while no
// platform thread runs (a test's set-up, or after its sweeps have ended).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/windows.h"

namespace win {
struct TNeighbour;
}

namespace win::seams {

// WSAStartup fails (WSASYSNOTREADY).
bool StartupFails();
// nullptr: the system's own host name. Otherwise the name gethostname
// reports, or nullopt for a gethostname that fails.
const std::optional<std::string>* HostName();
// nullptr: `name` is looked up for real. Otherwise its addresses (dotted).
const std::vector<std::string>* HostAddresses(const std::string& name);
// The address conversion refuses `text` as well.
bool AddressRefused(const std::string& text);
// nullptr: the loader's own search. Otherwise the one directory it searches.
const std::string* LibraryDirectory();
// Added to the system's tick count.
std::int64_t TickOffset();
// True: the system "refuses" this thread creation (one refusal used up).
bool RefuseThread();
// A thread of a job queue has found nothing left to do and is ending; it
// holds no lock of the queue's.
void JobThreadEnding();
// nullptr: the system's neighbour table. Otherwise its entry for `address`.
const TNeighbour* NeighbourOf(DWORD address);
// nullopt: the system's resolver. Otherwise the name it gives `address` (a
// test's answer, which may take as long as the test wants).
std::optional<std::string> HostNameOf(DWORD address);
// nullptr: the system's maker registry. Otherwise the one file to read.
const std::string* MakerRegistry();
// False: the datagram question goes out for real. True: a test answered it,
// with `reply` (nullopt: no answer).
bool DatagramFaked(DWORD address, WORD port, const std::vector<std::uint8_t>& question,
                   std::optional<std::vector<std::uint8_t>>* reply);

}  // namespace win::seams
