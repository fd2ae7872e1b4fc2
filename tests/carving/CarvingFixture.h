// A temporary sector image opened as the carving sector source, with a carving state set up over it the
// way a scan loop would, helpers to place bytes at sector S, and a recorder of "CHECK_FILE" messages.
#pragma once

#include "carving/CarvingState.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace carvingtest {

// One call of the scan callback.
struct CallbackCall {
    std::string message;
    uint64_t first;
    uint32_t second;
    uint64_t third;
    uint32_t fourth;
    uint32_t fifth;
    bool hasList;
};

// Every call the recording callback received since the last Clear (the callback is a plain function).
std::vector<CallbackCall>& RecordedCalls();
void RecordingCallback(CStringA message, _ULARGE_INTEGER first, uint32_t second, _ULARGE_INTEGER third,
                       uint32_t fourth, uint32_t fifth, std::vector<_AdvanvedScan>* carved);

std::vector<uint8_t> Bytes(std::string_view text);
std::vector<uint8_t> Hex(std::string_view hex); // "60 EA 00 00" or "60ea0000"

class CarvingImage {
public:
    // A zero-filled (sparse) image of `sectors` sectors of `bytesPerSector` bytes. The disk-access sector
    // size is set to bytesPerSector for the image's life and back to 512 afterwards.
    CarvingImage(uint32_t bytesPerSector, uint64_t sectors);
    ~CarvingImage();
    CarvingImage(const CarvingImage&) = delete;
    CarvingImage& operator=(const CarvingImage&) = delete;

    uint32_t BytesPerSector() const { return bps_; }
    uint64_t Sectors() const { return sectors_; }
    const std::string& Path() const { return path_; }

    // Writes bytes at byte `offset` of sector `sector` (they may run on into the following sectors).
    void Place(uint64_t sector, uint64_t offset, std::span<const uint8_t> bytes);
    void Place(uint64_t sector, uint64_t offset, std::string_view text);
    // Fills a whole sector with one byte value.
    void FillSector(uint64_t sector, uint8_t value);
    // Writes a whole file starting at sector `sector`.
    void PlaceFile(uint64_t sector, std::span<const uint8_t> bytes) { Place(sector, 0, bytes); }

    // The carving state over this image: Nm_Sector and EngineSector open on it, NmBytesPerSec = B,
    // MediumSectors = the image size, the recording callback, a stream buffer; the recorder is cleared.
    carving::CarvingState& State() { return *state_; }

private:
    void Forget();

    uint32_t bps_;
    uint64_t sectors_;
    std::string path_;
    int fd_ = -1;
    std::unique_ptr<carving::CarvingState> state_;
    std::unique_ptr<CSector> engine_;
};

// The path of a shared sample file, or "" when the samples folder does not hold it.
std::string SamplePath(std::string_view relative);

} // namespace carvingtest
