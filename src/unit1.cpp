#include "unit1.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <cstring>
#include <mutex>

#include "platform/application.h"
#include "platform/winsock.h"
#include "ui_unit1.h"

TfrmSodrel* frmSodrel = nullptr;

// The icon lives in a static library, whose resources are registered by hand.
static void InitResources() { Q_INIT_RESOURCE(sodrel); }

namespace {

constexpr char16_t kBadPrefix[] = u"网段格式错误!";
constexpr char16_t kLocalIP[] = u"本机IP:";

std::string TrimControl(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

// Byte i (in memory order) of an address in network order.
int AddrByte(win::DWORD addr, int i) {
    unsigned char b[4];
    std::memcpy(b, &addr, 4);
    return b[i];
}

QIcon Glyph(QStyle* style, QStyle::StandardPixmap first, const char* themeName, QStyle::StandardPixmap fallback) {
    QIcon icon = style->standardIcon(first);
    if (icon.isNull() || icon.availableSizes().isEmpty()) icon = QIcon::fromTheme(themeName);
    if (icon.isNull()) icon = style->standardIcon(fallback);
    return icon;
}

}  // namespace

// ---------------------------------------------------------------- TPing

TPing::TPing(TfrmSodrel* AParent) : TThread(AParent->Threads()), FParent(AParent), FIC(std::make_unique<TICMP>()) {
    FreeOnTerminate = true;
}

TPing* TPing::CreateThread(TfrmSodrel* AParent) { return win::TThread::Create<TPing>(AParent); }

TPing::~TPing() = default;  // releases FIC, closing its echo handle

bool TPing::PingIP(const std::string& IP) {
    if (IP.empty()) return false;
    FIC->SetAddress(IP);
    FIC->FSize = 32;
    FIC->FTimeOut = 50;
    return FIC->Ping() == 1 && FIC->FReply.Status == win::IP_SUCCESS;
}

void TPing::Execute() {
    while (!Terminated()) {
        TQueuedIP item;
        {
            std::lock_guard lock(*FParent->FCSLock);
            if (FParent->FIPList->empty()) return;
            item = std::move(FParent->FIPList->front());
            FParent->FIPList->pop_front();
        }
        auto rec = std::make_unique<TIPState>();
        rec->IP = item.IP;
        rec->IOnline = PingIP(item.IP) ? 1 : 0;
        // From a successful post on the record is the window's; a post that
        // fails (no window any more) leaves it ours to release.
        PIPState raw = rec.release();
        if (!win::PostMessage(FParent->Handle(), SHOWIPSTATE, reinterpret_cast<win::WPARAM>(raw), 1)) delete raw;
        if (item.Monitor) item.Monitor->DecThread(1);
        item.Monitor.reset();
        win::Sleep(1);
    }
}

// ---------------------------------------------------------------- TManageThreadCount

TManageThreadCount::TManageThreadCount(TfrmSodrel* AParent)
    : TThread(AParent->Threads()), FParent(AParent), FLock(std::make_unique<win::TCriticalSection>()) {}

std::shared_ptr<TManageThreadCount> TManageThreadCount::CreateThread(TfrmSodrel* AParent) {
    return std::shared_ptr<TManageThreadCount>(new TManageThreadCount(AParent));
}

TManageThreadCount::~TManageThreadCount() = default;  // releases FLock

void TManageThreadCount::Begin(int ATaskCount, std::uint64_t serial) {
    FTaskCount = ATaskCount;
    FThreadCount.store(ATaskCount);
    FSerial = serial;
    FSelf = shared_from_this();
    try {
        Start();
    } catch (...) {
        FSelf.reset();
        throw;
    }
}

void TManageThreadCount::DecThread(int Count) {
    std::lock_guard lock(*FLock);
    FThreadCount.fetch_sub(Count);
}

void TManageThreadCount::Execute() {
    std::int32_t shown = -1;
    while (!Terminated()) {
        if (FStopThread.load()) {
            // Only this sweep's addresses: a sweep started since keeps its own.
            std::lock_guard lock(*FParent->FCSLock);
            std::erase_if(*FParent->FIPList, [this](const TQueuedIP& q) { return q.Monitor.get() == this; });
            return;
        }
        std::int32_t left = FThreadCount.load();
        if (left == 0) {
            win::DWORD elapsed = win::GetTickCount() - FParent->BeginTime.load();
            win::PostMessage(FParent->Handle(), SHOWDONE, static_cast<win::WPARAM>(FSerial),
                             static_cast<win::LPARAM>(elapsed));
            return;
        }
        std::int32_t position = FTaskCount - left;
        if (position != shown &&
            win::PostMessage(FParent->Handle(), SHOWPROGRESS, static_cast<win::WPARAM>(FSerial), position))
            shown = position;
        win::Sleep(1);
    }
}

void TManageThreadCount::DoTerminate() {
    // The thread's own reference goes last; the object may go with it.
    std::shared_ptr<TManageThreadCount> self = std::move(FSelf);
}

// ---------------------------------------------------------------- TfrmSodrel

TfrmSodrel::TfrmSodrel(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmSodrel>()), FThreads(std::make_shared<win::TThreadGroup>()) {
    static std::once_flag resources;
    std::call_once(resources, InitResources);
    ui->setupUi(this);
    Btnping = ui->Btnping;
    btnStop = ui->btnStop;
    edtIp = ui->edtIp;
    GroupBox1 = ui->GroupBox1;
    Label1 = ui->Label1;
    pnl = ui->pnl;
    StatusBar1 = ui->StatusBar1;
    TrackBar1 = ui->TrackBar1;

    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(509, 429);
    // Centred on the whole desktop, all monitors together.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect desk = screen->virtualGeometry();
        setGeometry(desk.x() + (desk.width() - 509) / 2, desk.y() + (desk.height() - 429) / 2, 509, 429);
    }
    setWindowIcon(QIcon(QStringLiteral(":/sodrel.png")));
    Btnping->setIcon(Glyph(style(), QStyle::SP_DialogOkButton, "dialog-ok", QStyle::SP_DialogApplyButton));
    btnStop->setIcon(Glyph(style(), QStyle::SP_DialogAbortButton, "process-stop", QStyle::SP_BrowserStop));

    connect(Btnping, &QPushButton::clicked, this, [this] { win::Guarded([this] { BtnpingClick(); }); });
    connect(btnStop, &QPushButton::clicked, this, [this] { win::Guarded([this] { btnStopClick(); }); });

    FHandle = win::RegisterWindow(this);
    FLauncher = win::MakeTerminalLauncher();
    FormCreate();
}

TfrmSodrel::~TfrmSodrel() { FormDestroy(); }

void TfrmSodrel::FormCreate() {
    FIPList = std::make_unique<TIPList>();
    FCSLock = std::make_unique<win::TCriticalSection>();
    DrawPnl();
    std::string L = GetLocalIP();
    StatusBar1->SetText(4, QString::fromUtf16(kLocalIP) + QString::fromStdString(L));
    win::DWORD v = win::inet_addr(L.c_str());
    edtIp->setText(QStringLiteral("%1.%2.%3").arg(AddrByte(v, 0)).arg(AddrByte(v, 1)).arg(AddrByte(v, 2)));
}

void TfrmSodrel::FormDestroy() {
    // Stop whatever runs and wait for every worker and monitor to end: none
    // may touch the queue, the lock or the window once they are released.
    FActiveSerial = 0;
    if (auto m = FManageThread.load()) m->FStopThread.store(true);
    {
        std::lock_guard lock(*FCSLock);
        FIPList->clear();
    }
    while (!FThreads->WaitIdle(1000)) {
    }
    win::UnregisterWindow(FHandle);
    // Results posted but not yet handled still hold their records.
    QCoreApplication::sendPostedEvents(this, SHOWIPSTATE);
    QCoreApplication::removePostedEvents(this);
    FManageThread.store(nullptr);
    FNextMonitor.reset();
    FIPList.reset();
    FCSLock.reset();
}

bool TfrmSodrel::event(QEvent* e) {
    switch (static_cast<int>(e->type())) {
        case SHOWIPSTATE: ShowIPOnlineToUI(win::TMessageEvent::Received(e)); return true;
        case SHOWPROGRESS: ShowProgress(win::TMessageEvent::Received(e)); return true;
        case SHOWDONE: ShowDone(win::TMessageEvent::Received(e)); return true;
        default: return QWidget::event(e);
    }
}

void TfrmSodrel::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter presses the focused button, else the default button; a
        // disabled button ignores it.
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        if (!button) button = Btnping;
        if (button->isEnabled()) button->click();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- tile grid

void TfrmSodrel::DrawPnl() {
    // Sizes from the layout, before anything is laid out or shown.
    const int W = pnl->width() / 16;
    const int H = pnl->height() / 16;
    for (int r = 1; r <= 16; ++r) {
        for (int c = 1; c <= 16; ++c) {
            if (r == 16 && c == 15) return;
            int n = (r - 1) * 16 + c;
            auto* tile = new win::TPanel(pnl);  // owned by pnl
            tile->resize(W, H);
            tile->SetCaption(QString::number(n));
            tile->setObjectName(QStringLiteral("IP%1").arg(n));
            tile->setToolTip(QStringLiteral("双击Ping X.X.X.%1").arg(n));
            tile->OnDblClick = [this](QObject* sender) { win::Guarded([&] { PingClick(sender); }); };
            tile->move((c - 1) * W, (r - 1) * H);
        }
    }
}

win::TPanel* TfrmSodrel::Tile(int n) const {
    return pnl->findChild<win::TPanel*>(QStringLiteral("IP%1").arg(n), Qt::FindDirectChildrenOnly);
}

void TfrmSodrel::ShowIPOnlineToUI(win::TMessage& Msg) {
    std::unique_ptr<TIPState> rec(reinterpret_cast<PIPState>(Msg.WParam));
    if (!rec) return;
    int n = AddrByte(win::inet_addr(rec->IP.c_str()), 3);
    // Host numbers 0 and 255 have no tile; the result is dropped.
    if (win::TPanel* tile = (n >= 1 && n <= 254) ? Tile(n) : nullptr)
        tile->SetColor(rec->IOnline == 1 ? win::clRed : win::clGray);
    if (rec->IOnline == 1) StatusBar1->SetText(1, QString::number(StatusBar1->Text(1).toInt() + 1));
}

void TfrmSodrel::ResetTiles() {
    const auto children = pnl->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (auto* tile = qobject_cast<win::TPanel*>(*it)) tile->SetColor(win::clDefault);
}

void TfrmSodrel::PingClick(QObject* Sender) {
    auto* tile = qobject_cast<win::TPanel*>(Sender);
    if (!tile) return;
    std::string text = Prefix() + "." + tile->Caption().toStdString();
    win::in_addr a;
    a.s_addr = win::inet_addr(text.c_str());
    if (a.s_addr == win::INADDR_NONE_VALUE) return;
    QString why;
    if (!FLauncher->PingInConsole(win::inet_ntoa(a), &why)) win::ShowMessage(this, why);
}

// ---------------------------------------------------------------- address plan

std::string TfrmSodrel::Prefix() const { return TrimControl(edtIp->text().toStdString()); }

void TfrmSodrel::GetAllIP() {
    const std::string prefix = Prefix();
    TIPList list;
    bool failed = false;
    for (int n = 1; n <= 254; ++n) {
        std::string ip = prefix + "." + std::to_string(n);
        if (win::inet_addr(ip.c_str()) == win::INADDR_NONE_VALUE) {
            failed = true;
            break;
        }
        list.push_back({std::move(ip), FNextMonitor});
    }
    FQueued = static_cast<int>(list.size());
    {
        std::lock_guard lock(*FCSLock);
        *FIPList = std::move(list);
    }
    if (failed) win::ShowMessage(this, QString::fromUtf16(kBadPrefix));
}

std::string TfrmSodrel::GetLocalIP() {
    std::string result;
    win::WSADATA data;
    if (win::WSAStartup(win::MAKEWORD(2, 0), &data) != 0) return result;
    char name[64] = {};
    if (win::gethostname(name, 64) == 0) {
        win::hostent* host = win::gethostbyname(name);
        setWindowTitle(windowTitle() + QString::fromLocal8Bit(name, static_cast<int>(strnlen(name, 64))));
        if (host && host->h_addr_list) {
            for (char** p = host->h_addr_list; *p; ++p) {
                win::in_addr a;
                std::memcpy(&a.s_addr, *p, 4);
                result = win::inet_ntoa(a);
            }
        }
    }
    win::WSACleanup();
    return result;
}

// ---------------------------------------------------------------- sweep control

void TfrmSodrel::BtnpingClick() {
    Btnping->setEnabled(false);
    btnStop->setEnabled(true);
    Init();
    InitThread();
}

void TfrmSodrel::Init() {
    ResetTiles();
    FNextMonitor = TManageThreadCount::CreateThread(this);
    GetAllIP();
    StatusBar1->SetText(1, QStringLiteral("0"));
    StatusBar1->SetText(3, QStringLiteral("0"));
    TrackBar1->setMaximum(FQueued);
    TrackBar1->setValue(0);
    BeginTime.store(win::GetTickCount());
}

void TfrmSodrel::InitThread() {
    std::shared_ptr<TManageThreadCount> monitor = std::move(FNextMonitor);
    if (!monitor) monitor = TManageThreadCount::CreateThread(this);
    monitor->Begin(FQueued, ++FSerial);
    FManageThread.store(monitor);
    FActiveSerial = FSerial;
    for (int i = 0; i < THREADCOUNT; ++i) FPing = TPing::CreateThread(this);
}

void TfrmSodrel::btnStopClick() {
    if (auto m = FManageThread.load()) m->FStopThread.store(true);
    FActiveSerial = 0;
    // Emptied here at once, so nothing of this sweep is pinged any more and
    // a sweep started right away keeps its own addresses.
    {
        std::lock_guard lock(*FCSLock);
        FIPList->clear();
    }
    Btnping->setEnabled(true);
    ShowElapsed(win::GetTickCount() - BeginTime.load());
    btnStop->setEnabled(false);
}

void TfrmSodrel::ShowProgress(const win::TMessage& Msg) {
    if (Msg.WParam != FActiveSerial) return;  // a stopped or finished sweep's
    TrackBar1->setValue(static_cast<int>(Msg.LParam));
}

void TfrmSodrel::ShowDone(const win::TMessage& Msg) {
    if (Msg.WParam != FActiveSerial) return;
    FActiveSerial = 0;
    TrackBar1->setValue(TrackBar1->maximum());
    Btnping->setEnabled(true);
    btnStop->setEnabled(false);
    ShowElapsed(static_cast<win::DWORD>(Msg.LParam));
}

void TfrmSodrel::ShowElapsed(win::DWORD ms) { StatusBar1->SetText(3, QString::number(ms)); }
