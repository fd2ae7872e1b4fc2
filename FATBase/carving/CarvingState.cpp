// The bundle's carving state and the set-up and tear-down a scan loop performs on it.
#include "CarvingState.h"

#include <algorithm>

namespace carving {

CarvingState& BundleCarvingState() {
    static CarvingState state;
    return state;
}

MemoSource CurrentMemoSource(const CarvingState& state) {
    return {state.Nm_Sector.m_Dio.m_hDevice, state.NmBytesPerSec, state.Nm_Sector.m_dwBufferSize,
            state.Nm_Sector.m_Dio.m_dwSectorSize};
}

bool MemoSourceChanged(const MemoSource& source, const CarvingState& state) {
    return source != CurrentMemoSource(state) || state.Nm_Sector.m_LastSector.QuadPart == 0;
}

void BeginCarving(CarvingState& state, CSector& engineSector, uint16_t bytesPerSector, uint64_t mediumSectors,
                  AdvScanCallback callback) {
    state.Nm_Sector = engineSector;
    state.Nm_Sector.UpdateBufferSize(bytesPerSector); // one sector per checker read, whatever the chunk
    state.EngineSector = &engineSector;
    state.NmBytesPerSec = bytesPerSector;
    state.MediumSectors = mediumSectors;
    state.AdvCallback = callback;
    state.ulFileCount = 0;
    // A new scan may read another source, or the same one changed.
    state.searchMemo.Clear();
    state.gzipMemo.Clear();
    state.gzipScanBudget.Restart();
    state.mStreamBuffer.assign(std::max<size_t>(bytesPerSector, 512), 0);
}

void EndCarving(CarvingState& state) {
    state.buf.clear();
    state.buf.shrink_to_fit();
    state.ByteRead = 0;
    state.mStreamBuffer.clear();
    state.mStreamBuffer.shrink_to_fit();
    state.gzipMemo.Clear();
}

} // namespace carving
