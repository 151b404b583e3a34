#include "sweep/sweep.h"

#include <memory>

TSweep::TSweep() : FTarget([this](win::TMessage& Msg) { Receive(Msg); }) { FPostTo = FTarget.Handle(); }

TSweep::~TSweep() {
    StopWorkers();
    while (!Threads()->WaitIdle(1000)) {
    }
    // FTarget, destroyed next, hands this the results still queued.
}

bool TSweep::Start(const std::string& prefix, int workers) {
    std::deque<std::string> addresses = AddressPlan(prefix);
    if (addresses.size() != 254) return false;
    FResults = {};
    FComplete = false;
    {
        // Queued without a monitor: nothing is taken until its monitor counts them.
        std::lock_guard lock(*FCSLock);
        FIPList->Addresses = std::move(addresses);
        FIPList->Monitor.reset();
    }
    BeginTime.store(win::GetTickCount());
    std::shared_ptr<TManageThreadCount> monitor = TManageThreadCount::CreateThread(this, 254);
    FSerial = monitor->FSerial;
    // No window waits on this thread: each worker pings as soon as it runs.
    StartWorkers(monitor, workers, TWorkerStart::EachAtOnce);
    return true;
}

bool TSweep::Wait(const std::function<bool()>& give_up) {
    FTarget.RunUntil([&] { return FComplete || give_up(); });
    return FComplete;
}

void TSweep::Stop() {
    StopWorkers();
    FSerial = 0;
    FResults = {};
}

void TSweep::Receive(win::TMessage& Msg) {
    switch (Msg.Msg) {
        case SHOWIPSTATE: {
            // Ours from here on, whichever sweep it belongs to.
            std::unique_ptr<TIPState> state(reinterpret_cast<PIPState>(Msg.WParam));
            if (FSerial == 0 || state->Serial != FSerial) return;
            FResults.at(static_cast<std::size_t>(HostNumber(state->IP))) = std::move(*state);
            return;
        }
        case SHOWDONE:
            if (FSerial == 0 || Msg.WParam != FSerial) return;
            FElapsed = static_cast<win::DWORD>(Msg.LParam);
            FComplete = true;
            return;
        case SHOWPROGRESS:
            if (FSerial != 0 && Msg.WParam == FSerial && OnProgress) OnProgress(static_cast<int>(Msg.LParam));
            return;
        default: return;
    }
}
