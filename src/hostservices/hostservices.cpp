#include "hostservices/hostservices.h"

#include <cstring>
#include <memory>

#include "platform/services/datagram.h"
#include "platform/services/ports.h"
#include "platform/services/winsock.h"
#include "platform/ui/messages.h"

namespace {

// The services in the order the window names them, each with its ports.
struct TService {
    const char* Words;
    std::array<std::uint16_t, 3> Ports;  // 0: none
    bool NamePorts;                      // several ports give the one service: say which
};
const TService kServices[] = {
    {"网页", {80, 443, 8080}, true}, {"SSH", {22}, false},         {"共享文件夹", {445}, false},
    {"远程桌面", {3389}, false},     {"VNC", {5900}, false},       {"IPP打印", {631}, false},
    {"RAW打印", {9100}, false},      {"RTSP摄像头", {554}, false},
};

constexpr std::uint16_t kWakePort = 9;

}  // namespace

std::uint32_t ServiceBit(std::uint16_t port) {
    for (std::size_t i = 0; i < kServicePorts.size(); ++i)
        if (kServicePorts[i] == port) return 1u << i;
    return 0;
}

std::string ServicesText(std::uint32_t open) {
    std::string text;
    for (const TService& service : kServices) {
        std::string ports;
        for (std::uint16_t port : service.Ports)
            if (port != 0 && (open & ServiceBit(port)))
                ports.append(ports.empty() ? "" : ", ").append(std::to_string(port));
        if (ports.empty()) continue;
        text.append(text.empty() ? "" : ", ").append(service.Words);
        if (service.NamePorts) text += " (" + ports + ")";
    }
    return text;
}

std::vector<std::string> WebPages(const std::string& address, std::uint32_t open) {
    std::vector<std::string> pages;
    if (open & ServiceBit(80)) pages.push_back("http://" + address + "/");
    if (open & ServiceBit(443)) pages.push_back("https://" + address + "/");
    if (open & ServiceBit(8080)) pages.push_back("http://" + address + ":8080/");
    return pages;
}

void TServiceProbes::Ask(const std::string& ip, std::uint64_t serial) {
    Push([window = window_, ip, serial] {
        auto answer = std::make_unique<THostServices>();
        answer->IP = ip;
        answer->Serial = serial;
        answer->Open = win::ProbePorts(win::inet_addr(ip.c_str()), kServicePorts, kDeadlineMs);
        // A post that fails (the window has gone) leaves the answer ours.
        PHostServices raw = answer.release();
        if (!win::PostMessage(window, SHOWSERVICES, reinterpret_cast<win::WPARAM>(raw), 0)) delete raw;
    });
}

std::vector<std::uint8_t> MagicPacket(const std::string& hardwareAddress) {
    // "aa:bb:cc:dd:ee:ff": six pairs of hex digits, colons between.
    std::uint8_t card[6];
    if (hardwareAddress.size() != 17) return {};
    auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    for (std::size_t i = 0; i < 6; ++i) {
        const int high = digit(hardwareAddress[3 * i]), low = digit(hardwareAddress[3 * i + 1]);
        if (high < 0 || low < 0 || (i < 5 && hardwareAddress[3 * i + 2] != ':')) return {};
        card[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    std::vector<std::uint8_t> packet(6, 0xFF);
    for (int i = 0; i < 16; ++i) packet.insert(packet.end(), card, card + 6);
    return packet;
}

bool Wake(const std::string& ip, const std::string& hardwareAddress, bool onLink, std::string* why) {
    const std::vector<std::uint8_t> packet = MagicPacket(hardwareAddress);
    const win::DWORD address = win::inet_addr(ip.c_str());
    if (packet.empty() || address == win::INADDR_NONE_VALUE) {
        if (why) *why = "无效的地址: " + ip + " " + hardwareAddress;
        return false;
    }
    // The segment's broadcast address: its host number 255.
    unsigned char bytes[4];
    std::memcpy(bytes, &address, 4);
    bytes[3] = 0xFF;
    win::DWORD broadcast;
    std::memcpy(&broadcast, bytes, 4);
    if (!win::SendBroadcast(broadcast, kWakePort, packet, 0, why)) return false;
    if (!onLink) return true;
    // On the link itself, also to every machine on it, whatever segment it
    // thinks it is in: out of the link our address there is on.
    const win::DWORD here = win::LocalAddressTowards(address);
    if (here == 0) {
        if (why) *why = "没有通往 " + ip + " 的路由";
        return false;
    }
    return win::SendBroadcast(0xFFFFFFFFu, kWakePort, packet, here, why);
}
