#include "lab.h"

#include "platform/echo/icmpwire.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lab {

namespace {
long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
std::uint16_t Sum(const std::uint8_t* p, std::size_t n) { return icmpwire::Checksum(p, n); }

// An IPv4 packet carrying `icmp`, from `src` to `dst` (network order).
std::vector<std::uint8_t> IpPacket(std::uint32_t src, std::uint32_t dst, std::vector<std::uint8_t> icmp) {
    std::vector<std::uint8_t> p(20 + icmp.size());
    p[0] = 0x45;
    Put16(&p[2], static_cast<std::uint16_t>(p.size()));
    p[8] = 64;
    p[9] = 1;
    std::memcpy(&p[12], &src, 4);
    std::memcpy(&p[16], &dst, 4);
    Put16(&p[10], Sum(p.data(), 20));
    std::memcpy(&p[20], icmp.data(), icmp.size());
    return p;
}

std::vector<std::uint8_t> Icmp(std::uint8_t type, std::uint8_t code, std::uint16_t ident, std::uint16_t seq,
                               const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> m(8 + body.size());
    m[0] = type;
    m[1] = code;
    Put16(&m[4], ident);
    Put16(&m[6], seq);
    std::copy(body.begin(), body.end(), m.begin() + 8);
    Put16(&m[2], Sum(m.data(), m.size()));
    return m;
}

void Run(const std::string& cmd) {
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + cmd);
}
}  // namespace

std::uint32_t NetAddr(const std::string& prefix, int host) { return ::inet_addr(Addr(prefix, host).c_str()); }

std::string WhyNotPrivateNet() {
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);
    while (std::getline(routes, line)) {
        std::istringstream in(line);
        std::string iface, dest;
        in >> iface >> dest;
        if (dest == "00000000") return "this namespace has a default route: run the suite through ./build.sh test";
    }
    if (::if_nametoindex("lab0") == 0)
        return "no test network here (lab0 missing): run the suite through ./build.sh test";
    return {};
}

int OpenDescriptorCount() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
        --n;  // the directory stream itself
    }
    return n;
}

long StatusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::size_t n = std::strlen(name);
    while (std::getline(status, line))
        if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':') return std::stol(line.substr(n + 1));
    return -1;
}

int ThreadCount() { return static_cast<int>(StatusField("Threads")); }
long ResidentKiB() { return StatusField("VmRSS"); }

int InFreshNamespace(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNET) != 0) ::_exit(100);
        std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "1 0";
        if (std::system("ip link set lo up") != 0) ::_exit(101);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

bool WithRouterErrorBudget(const std::function<bool()>& attempt, int tries) {
    for (int i = 0; i < tries; ++i) {
        if (attempt()) return true;
        ::usleep(1100 * 1000);
    }
    return false;
}

bool OpenPingToOwnGroup() {
    std::ofstream range("/proc/sys/net/ipv4/ping_group_range");
    range << ::getegid() << ' ' << ::getegid() << std::flush;
    return static_cast<bool>(range);
}

bool HasRawSockets() {
    int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool DropNetRaw() {
    __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &hdr, data) != 0) return false;
    for (auto& d : data) {
        d.effective &= ~(1u << CAP_NET_RAW);
        d.permitted &= ~(1u << CAP_NET_RAW);
        d.inheritable &= ~(1u << CAP_NET_RAW);
    }
    return ::syscall(SYS_capset, &hdr, data) == 0;
}

std::string WhyNoTun() {
    int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno != EACCES && errno != EPERM) return {};  // the responder will say what failed
    return "skipped: /dev/net/tun is not open to this user (" + std::string(std::strerror(errno)) +
           "); the run as root has the TUN responder's tests";
}

TunResponder::TunResponder(Rule fallback) : fallback_(fallback) {
    fd_ = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error("cannot open /dev/net/tun");
    ifreq ifr{};
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(ifr.ifr_name, "sodtun0", IFNAMSIZ - 1);
    if (::ioctl(fd_, TUNSETIFF, &ifr) != 0) {
        ::close(fd_);
        throw std::runtime_error("TUNSETIFF failed");
    }
    Run("ip link set sodtun0 up");
    Run("ip addr add " + kTunPrefix + ".255/32 dev sodtun0");
    Run("ip route add " + kTunPrefix + ".0/24 dev sodtun0 src " + kTunPrefix + ".255");
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) CPU_SET(0, &allowed);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) threads_.emplace_back([this, cpu] { Loop(cpu); });
}

TunResponder::~TunResponder() {
    stop_ = true;
    for (auto& t : threads_) t.join();
    ::close(fd_);  // the device and its route go with it
}

void TunResponder::Script(int host, Rule rule) {
    std::lock_guard lock(mutex_);
    rules_[host] = rule;
}

std::vector<Request> TunResponder::Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

bool TunResponder::WaitSeen(std::size_t count, int ms) const {
    auto until = NowMs() + ms;
    while (NowMs() < until) {
        if (Seen().size() >= count) return true;
        ::usleep(1000);
    }
    return Seen().size() >= count;
}

void TunResponder::Emit(std::vector<std::uint8_t> packet, int delayMs, int copies) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < copies; ++i) pending_.emplace(NowMs() + delayMs, packet);
}

void TunResponder::Respond(const Request& req, const std::vector<std::uint8_t>& packet) {
    Rule rule;
    {
        std::lock_guard lock(mutex_);
        auto it = rules_.find(req.host());
        rule = it == rules_.end() ? fallback_ : it->second;
    }
    auto reply = [&](std::uint32_t from, std::uint16_t ident, std::uint16_t seq) {
        return IpPacket(from, req.source, Icmp(0, 0, ident, seq, req.data));
    };
    // An error quotes the request's IP header and the first 8 bytes after it.
    auto error = [&](std::uint8_t type, std::uint8_t code) {
        std::vector<std::uint8_t> quote(packet.begin(), packet.begin() + std::min<std::size_t>(packet.size(), 28));
        std::vector<std::uint8_t> m(8 + quote.size());
        m[0] = type;
        m[1] = code;
        std::copy(quote.begin(), quote.end(), m.begin() + 8);
        Put16(&m[2], Sum(m.data(), m.size()));
        return IpPacket(req.destination, req.source, m);
    };
    switch (rule.act) {
        case Act::Answer: Emit(reply(req.destination, req.ident, req.sequence), 0, rule.repeat); break;
        case Act::Late: Emit(reply(req.destination, req.ident, req.sequence), rule.delayMs, rule.repeat); break;
        case Act::Never: break;
        case Act::Twice:
            Emit(reply(req.destination, req.ident, req.sequence), 0, rule.repeat);
            Emit(reply(req.destination, req.ident, req.sequence), 0, rule.repeat);
            break;
        case Act::WrongIdent: Emit(reply(req.destination, req.ident + 1, req.sequence), 0, rule.repeat); break;
        case Act::WrongSequence: Emit(reply(req.destination, req.ident, req.sequence + 1), 0, rule.repeat); break;
        case Act::OtherSource:
            Emit(reply(NetAddr(kTunPrefix, rule.other), req.ident, req.sequence), 0, rule.repeat);
            break;
        case Act::Unreachable: Emit(error(3, static_cast<std::uint8_t>(rule.code)), 0, rule.repeat); break;
        case Act::TimeExceeded: Emit(error(11, 0), 0, rule.repeat); break;
        case Act::Truncated: {
            auto p = reply(req.destination, req.ident, req.sequence);
            p.resize(24);  // 4 bytes of ICMP header
            Put16(&p[2], 24);
            p[10] = p[11] = 0;
            Put16(&p[10], Sum(p.data(), 20));
            Emit(std::move(p), 0, rule.repeat);
            break;
        }
        case Act::Malformed: {
            auto p = reply(req.destination, req.ident, req.sequence);
            p[22] ^= 0x5A;  // ICMP checksum
            Emit(std::move(p), 0, rule.repeat);
            break;
        }
    }
}

void TunResponder::Loop(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ::sched_setaffinity(0, sizeof one, &one);  // this thread only
    std::vector<std::uint8_t> buf(65536);
    while (!stop_) {
        pollfd pfd{fd_, POLLIN, 0};
        ::poll(&pfd, 1, 2);
        for (;;) {
            ssize_t n = ::read(fd_, buf.data(), buf.size());
            if (n <= 0) break;
            std::vector<std::uint8_t> packet(buf.begin(), buf.begin() + n);
            if (n < 28 || (packet[0] >> 4) != 4 || packet[9] != 1) continue;
            std::size_t ihl = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
            if (packet.size() < ihl + 8 || packet[ihl] != 8) continue;
            Request req;
            std::memcpy(&req.source, &packet[12], 4);
            std::memcpy(&req.destination, &packet[16], 4);
            req.ttl = packet[8];
            req.ident = Get16(&packet[ihl + 4]);
            req.sequence = Get16(&packet[ihl + 6]);
            req.data.assign(packet.begin() + static_cast<long>(ihl) + 8, packet.end());
            {
                std::lock_guard lock(mutex_);
                seen_.push_back(req);
            }
            Respond(req, packet);
        }
        std::vector<std::vector<std::uint8_t>> due;
        {
            std::lock_guard lock(mutex_);
            auto now = NowMs();
            while (!pending_.empty() && pending_.begin()->first <= now) {
                due.push_back(std::move(pending_.begin()->second));
                pending_.erase(pending_.begin());
            }
        }
        for (auto& p : due) [[maybe_unused]] auto w = ::write(fd_, p.data(), p.size());
    }
}

}  // namespace lab
