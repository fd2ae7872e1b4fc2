// CPluginEngine: the known-header list, the carving loop over the engine's source, and the end every
// signature scan shares (the volume scan, the whole-disk scan, and a scan of free blocks).
#include "PluginEngine.h"

#include "PluginMessages.h"
#include "carving/CarvingState.h"
#include "carving/KnownHeaders.h"

uint32_t CPluginEngine::CreateListofKnownHeaders() {
    m_AdvScanResults.clear();
    return carving::CreateListofKnownHeaders(m_KnownHeaders);
}

void CPluginEngine::FreeListOfHeaders() {
    carving::FreeListOfHeaders(m_KnownHeaders);
}

uint32_t CPluginEngine::RunCarvingLoop(const carving::ScanPlan& plan) {
    carving::ScanHost host{m_Sector, m_KnownHeaders, m_AdvScanResults, m_pAdvScanCallback,
                           [this] { return PauseContinueStop(); }};
    carving::CarvingState& state = carving::BundleCarvingState();
    const uint32_t result = carving::RunScanLoop(state, host, plan);
    mRawSubType = state.mRawSubType;
    return result;
}

int CPluginEngine::ScanAndReport(const std::function<uint32_t()>& loop,
                                 const std::function<bool(int)>& deviceGone) {
    int result = 0;
    {
        const SourceCloser closer(*this);
        // The records and the buffers they point to go on every way out, a partly read list included.
        struct FreeOnExit {
            CPluginEngine& engine;
            ~FreeOnExit() { engine.FreeListOfHeaders(); }
        } headers{*this};
        if (uint32_t rc = CreateListofKnownHeaders()) return int(rc);
        result = int(loop());
    }
    if (deviceGone(result)) {
        SendAdvScanMessage(msg::kDisconnected, 0, 0, 0, 0, 0);
        return result;
    }
    SendAdvScanMessage(msg::kFinishedAdvScan, 0, 0, 0, 0, 0, &m_AdvScanResults);
    return result;
}
