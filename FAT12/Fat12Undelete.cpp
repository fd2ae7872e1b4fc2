// FAT12 in-place undelete: RecoverFile on the shared undelete plan with FAT12's steps: the run of clusters
// linked through 12-bit entries, 0xFFF as the end mark, 6 for a cluster of the run in use, and no
// free-cluster count to mark (FAT12 keeps none).
//
// Implementation notes:
// - The run is stored entry by entry through one EntryWriter, so each FAT sector it touches is read,
//   changed and written once, into every FAT copy, and an entry that straddles two FAT sectors has its
//   first sector written before the second is read.
#include "Fat12EntryWriter.h"

#include "PluginMessages.h"
#include "Undelete.h"

namespace {

class Fat12Steps : public fat::undelete::TypeSteps {
public:
    explicit Fat12Steps(CFAT12FileSystem& fs) : fs_(fs) {}

    int RunInUseCode() const override { return rc::kSectorWriteFailed; }

    // The caller has checked that the clusters are valid and free.
    int WriteRun(uint32_t first, uint64_t count) override {
        CFAT12FileSystem::EntryWriter writer(fs_);
        const uint64_t end = uint64_t(first) + count;
        for (uint64_t cluster = first; cluster < end; ++cluster) {
            const uint16_t next =
                cluster + 1 == end ? CFAT12FileSystem::kEndOfChainWritten : uint16_t(cluster + 1);
            if (int code = writer.Store(uint32_t(cluster), next)) return code;
        }
        return writer.Finish();
    }

private:
    CFAT12FileSystem& fs_;
};

} // namespace

int CFAT12FileSystem::RecoverFile(CStringA shortName, CStringA longName, unsigned char singleCluster,
                                  uint32_t /*unused1*/, short /*unused2*/, CStringA /*unused3*/,
                                  CStringA /*unused4*/, _ULARGE_INTEGER entrySector, uint32_t entryOffset,
                                  uint32_t sectorCount, _ULARGE_INTEGER firstCluster,
                                  const char* wideLongName) {
    Fat12Steps steps(*this);
    return RecoverInPlace({shortName, longName, singleCluster, entrySector.QuadPart, entryOffset, sectorCount,
                           firstCluster.QuadPart, wideLongName},
                          steps);
}
