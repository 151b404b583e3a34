#include "hostdetail/hostdetail.h"

#include <charconv>
#include <iterator>
#include <string_view>

#include "hostservices/hostservices.h"
#include "platform/names/namequery.h"
#include "platform/names/namewire.h"
#include "platform/services/hostinfo.h"
#include "platform/services/winsock.h"

namespace {

// Milliseconds from microseconds, to `decimals` places, with a decimal point
// whatever the desktop's locale: a comma would split the CSV's field, and
// the window's texts are Chinese, which writes a point.
std::string Milliseconds(std::uint32_t us, int decimals) {
    char text[32];
    const std::to_chars_result end =
        std::to_chars(std::begin(text), std::end(text), us / 1000.0, std::chars_format::fixed, decimals);
    return {std::begin(text), end.ptr};
}

// The local time of `at` as `format` ("%H:%M:%S" gives "14:03:27"); dashes
// where the system cannot tell it.
std::string LocalTime(std::time_t at, const char* format) {
    char text[32] = "----";
    std::tm local{};
#ifdef _WIN32
    const bool known = localtime_s(&local, &at) == 0;
#else
    const bool known = localtime_r(&at, &local) != nullptr;
#endif
    if (known) std::strftime(text, sizeof text, format, &local);
    return text;
}
constexpr char kDateTime[] = "%Y-%m-%d %H:%M:%S";
constexpr char kDateMinute[] = "%Y-%m-%d %H:%M";
constexpr char kDate[] = "%Y-%m-%d";

}  // namespace

// As shown: two decimals below 1 ms, one from there on, by the value shown
// (999.6 us would round to "1.00").
std::string ShownRoundTrip(std::uint32_t us) {
    const std::string fine = Milliseconds(us, 2);
    return (us < 1000 && fine != "1.00" ? fine : Milliseconds(us, 1)) + " ms";
}

const char* StateText(THostState state) {
    switch (state) {
        case THostState::Answered: return "已应答Ping";
        case THostState::Silent: return "无应答";
        case THostState::Present: return "应答了ARP但未应答Ping";
        case THostState::Unreachable: return "无法到达 (没有路由)";
        case THostState::NotSwept: break;
    }
    return "未扫描";
}

std::string TrimControl(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

std::string LocalDateMinute(std::time_t at) { return LocalTime(at, kDateMinute); }
std::string LocalDate(std::time_t at) { return LocalTime(at, kDate); }

namespace {

// One CSV field: quoted where it holds a comma, a quote or a line end; a
// text from outside (a name, a maker) that a spreadsheet would read as a
// formula gets a leading apostrophe.
std::string CsvField(std::string text, bool fromOutside) {
    if (fromOutside && !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        text.insert(0, 1, '\'');
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

void THost::Learn(const THostName& answer) {
    Name = answer.Name;
    NameSource = answer.Source;
    Group = answer.Group;
    HardwareAddress = answer.HardwareAddress;
    Maker = answer.Maker;
}

const char kLegendHint[] =
    "图块的颜色和标记:\n"
    "红色, 数字加粗并带下划线: 已应答Ping\n"
    "灰色: 无应答 (提示中写明是否无法到达)\n"
    "灰色, 黑框并有右上角的黑角: 应答了ARP但未应答Ping, 设备在线\n"
    "左上角的角标: 与上次扫描相比新出现\n"
    "左下角的角标: 与上次扫描相比已消失\n"
    "右下角的角标: 新设备 (此网段从未见过的网卡)\n"
    "鼠标停在图块上可看详情; 右键或菜单键打开图块的菜单。";

std::string HostHint(int n, const THost& host) {
    std::string hint = "双击Ping X.X.X." + std::to_string(n);
    if (host.State == THostState::NotSwept) return hint;
    if (!host.Label.empty()) hint += "\n备注: " + host.Label;
    hint += "\n地址: " + host.IP;
    hint += std::string("\n状态: ") + StateText(host.State);
    if (host.State == THostState::Answered) hint += "\n往返时间: " + ShownRoundTrip(host.RoundTrip);
    if (!host.Name.empty()) {
        hint += "\n名称: " + host.Name + " (" + SourceText(host.NameSource);
        if (!host.Group.empty()) hint += ", 工作组: " + host.Group;
        hint += ")";
    }
    if (!host.HardwareAddress.empty())
        hint += "\n硬件地址: " + host.HardwareAddress + (host.Maker.empty() ? "" : " (" + host.Maker + ")");
    if (host.Services != 0) hint += "\n服务: " + ServicesText(host.Services);
    if (host.WokenAt != 0) hint += "\n唤醒包已发送: " + LocalTime(host.WokenAt, kDateTime);
    if (host.NewDevice) hint += std::string("\n变化: ") + kNewDeviceText;
    if (!host.FormerAddress.empty())
        hint += "\n此前地址: " + host.FormerAddress + " (" + LocalTime(host.FormerAt, kDate) + ")";
    if (host.State != THostState::Answered) {
        if (host.LastAnswered != 0) {
            hint += "\n上次在线: " + LocalTime(host.LastAnswered, kDateMinute);
            if (!host.LastHardware.empty()) hint += ", " + host.LastHardware;
            if (!host.LastName.empty()) hint += ", " + host.LastName;
        } else if (host.NeverSeen) {
            hint += "\n从未在线";
        }
    }
    if (host.Change != THostChange::None)
        hint += std::string("\n变化: ") + ChangeText(host.Change) + " (与 " + LocalTime(host.ComparedWith, kDateTime) +
                " 的扫描相比)";
    // Where the table could not be asked, silence is all that is known;
    // where nothing was sent, not even that.
    if (host.State == THostState::Unreachable)
        hint += "\n(本机没有通往此地址的路由: 回显请求未能发出)";
    else if (host.State != THostState::Answered && !host.OnLink)
        hint += "\n(是否在线只能在直连网段内由ARP判断)";
    return hint;
}

std::string HostSpoken(const std::string& address, const THost& host) {
    std::string spoken = host.Label.empty() ? "" : host.Label + " ";
    spoken += host.IP.empty() ? address : host.IP;
    for (const std::string& part :
         {std::string(StateText(host.State)), host.State == THostState::Answered ? ShownRoundTrip(host.RoundTrip) : "",
          host.Name, ServicesText(host.Services), std::string(host.NewDevice ? kNewDeviceText : ""),
          std::string(ChangeText(host.Change))})
        if (!part.empty()) spoken.append(" ").append(part);
    return spoken;
}

bool NoneSent(const THosts& hosts) {
    bool swept = false;
    for (int n = 1; n <= 254; ++n) {
        const THostState state = hosts[static_cast<std::size_t>(n)].State;
        if (state == THostState::NotSwept) continue;
        if (state != THostState::Unreachable) return false;
        swept = true;
    }
    return swept;
}

std::string ResultsCsv(const THosts& hosts) { return ResultsCsvHeader() + ResultsCsvRows(hosts); }

std::string ResultsCsvHeader() {
    return "\xEF\xBB\xBF地址,状态,往返时间(ms),名称,硬件地址,厂商,名称来源,工作组,变化,首次出现,最后出现,备注,服务\r\n";
}

std::string ResultsCsvRows(const THosts& hosts) {
    std::string csv;
    auto when = [](std::time_t at) { return at ? LocalTime(at, kDateTime) : std::string(); };
    for (int n = 1; n <= 254; ++n) {
        const THost& h = hosts[static_cast<std::size_t>(n)];
        if (h.State == THostState::NotSwept) continue;
        csv += CsvField(h.IP, false) + "," + StateText(h.State) + "," +
               (h.State == THostState::Answered ? Milliseconds(h.RoundTrip, 3) : "") + "," + CsvField(h.Name, true) +
               "," + CsvField(h.HardwareAddress, false) + "," + CsvField(h.Maker, true) + "," +
               SourceText(h.NameSource) + "," + CsvField(h.Group, true) + "," +
               (h.NewDevice ? std::string(kNewDeviceText) + (h.Change != THostChange::None ? " " : "") : "") +
               ChangeText(h.Change) + "," + when(h.FirstSeen) + "," + when(h.LastSeen) + "," + CsvField(h.Label, true) +
               "," + CsvField(ServicesText(h.Services), false) + "\r\n";
    }
    return csv;
}

// ---------------------------------------------------------------- TNameLookups

namespace {

// The name of `address` (network order): the resolver's, else the host's
// own multicast-DNS answer, else its NetBIOS one. Every name is cleaned:
// whatever gave it, it came from the network.
void LookUpName(win::DWORD address, THostName& answer) {
    if (std::string name = namewire::CleanName(win::LookUpHostName(address)); !name.empty()) {
        answer.Name = std::move(name);
        answer.Source = TNameSource::Resolver;
    } else if (std::optional<std::string> mdns = namequery::AskMdns(address)) {
        answer.Name = std::move(*mdns);
        answer.Source = TNameSource::Mdns;
    } else if (std::optional<namewire::NodeStatus> netbios = namequery::AskNetbios(address)) {
        answer.Name = std::move(netbios->name);
        answer.Group = std::move(netbios->group);
        answer.Source = TNameSource::Netbios;
    }
}

// The name, card and maker of `ip`'s host, for `serial`'s sweep.
std::unique_ptr<THostName> Answer(const std::string& ip, const std::string& hardware, std::uint64_t serial) {
    auto answer = std::make_unique<THostName>();
    answer->IP = ip;
    answer->Serial = serial;
    const win::DWORD address = win::inet_addr(ip.c_str());
    answer->HardwareAddress = hardware.empty() ? win::LookUpNeighbour(address).HardwareAddress : hardware;
    LookUpName(address, *answer);
    if (!answer->HardwareAddress.empty()) answer->Maker = win::HardwareMaker(answer->HardwareAddress);
    return answer;
}

}  // namespace

void TNameLookups::Ask(const std::string& ip, const std::string& hardware, std::uint64_t serial) {
    Push([window = window_, ip, hardware, serial] {
        // A post that fails (the window has gone) leaves the answer ours.
        PHostName raw = Answer(ip, hardware, serial).release();
        if (!win::PostMessage(window, SHOWHOSTNAME, reinterpret_cast<win::WPARAM>(raw), 0)) delete raw;
    });
}
