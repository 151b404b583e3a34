// What each host offers: which of a fixed list of TCP services the hosts
// of a sweep accept connections on, asked off the sweep and off the UI
// thread; the words the window uses for them; and the packet that wakes a
// sleeping machine by its card.
// Errors: a probe reports none (a port that cannot be asked counts as
// closed); Wake returns the system's reason.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/threads.h"
#include "platform/ui/messages.h"

// A probe's answer (wParam: PHostServices).
constexpr win::UINT SHOWSERVICES = 1129;

// The ports asked, each once; bit i of a host's services is kServicePorts[i].
inline constexpr std::array<std::uint16_t, 10> kServicePorts = {22, 80, 443, 8080, 445, 3389, 5900, 631, 9100, 554};
// Bit of one port of the list; 0 for a port not in it.
std::uint32_t ServiceBit(std::uint16_t port);

// The services of `open` (bits as above) in words, the order fixed, the web's
// ports named: "网页 (80, 443), SSH, 共享文件夹"; "" for none.
std::string ServicesText(std::uint32_t open);

// The web pages of `address` by the open ports: http://a/ (80),
// https://a/ (443), http://a:8080/ (8080).
std::vector<std::string> WebPages(const std::string& address, std::uint32_t open);

// A probe's answer for one host of a sweep.
struct THostServices {
    std::string IP;
    std::uint32_t Open = 0;
    std::uint64_t Serial = 0;
};
using PHostServices = THostServices*;

// The probes of a sweep's hosts: held while the sweep runs, then
// kProbes hosts at once, each on a thread of a group the window never
// waits for; each host's ports are asked all at once, ended by kDeadlineMs.
// Answers reach the window as SHOWSERVICES. Forget, Close, Hold, Release:
// as for the name lookups.
class TServiceProbes : public win::TJobQueue {
public:
    static constexpr int kProbes = 8;
    static constexpr win::DWORD kDeadlineMs = 500;
    explicit TServiceProbes(win::HWND window) : TJobQueue(kProbes), window_(window) {}

    // Queues `ip`'s probe, for `serial`'s sweep.
    void Ask(const std::string& ip, std::uint64_t serial);

private:
    const win::HWND window_;
};

// The magic packet for the card "aa:bb:cc:dd:ee:ff": six bytes 0xFF, then
// its six bytes sixteen times. Empty for text that is no such address.
std::vector<std::uint8_t> MagicPacket(const std::string& hardwareAddress);

// Wakes the machine with that card, last seen at `ip` ("a.b.c.n"): its
// magic packet to UDP port 9 of the segment's broadcast address a.b.c.255,
// and, when `onLink` (the segment is a directly connected link), to
// 255.255.255.255 too, out of that link. False, with the reason (UTF-8),
// when a packet could not be sent.
bool Wake(const std::string& ip, const std::string& hardwareAddress, bool onLink, std::string* why);
