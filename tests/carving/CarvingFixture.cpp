// The carving test image and the recording scan callback.
#include "CarvingFixture.h"

#include "DiskAccessApi.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace carvingtest {

// One list serves the whole process and is built on first use, so recorded calls stay until an
// image is constructed or a test clears them.
std::vector<CallbackCall>& RecordedCalls() {
    static std::vector<CallbackCall> calls;
    return calls;
}

void RecordingCallback(CStringA message, _ULARGE_INTEGER first, uint32_t second, _ULARGE_INTEGER third,
                       uint32_t fourth, uint32_t fifth, std::vector<_AdvanvedScan>* carved) {
    // The text is copied into a std::string so the record outlives the call; of the carved list
    // only its presence is kept, never its contents.
    RecordedCalls().push_back({std::string(message.GetString()), first.QuadPart, second, third.QuadPart,
                               fourth, fifth, carved != nullptr});
}

std::vector<uint8_t> Bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Digits must come in pairs: high holds the first digit of a pair and is -1 between pairs, so "2E"
// gives 2 << 4 | 14, which is 0x2E.
std::vector<uint8_t> Hex(std::string_view hex) {
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : hex) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        // Other characters fall outside 0 to 15 and are caught here: "G" works out as 16, and "-"
        // as a negative number.
        if (v < 0 || v > 15) throw std::invalid_argument("not a hex digit");
        if (high < 0) {
            high = v;
        } else {
            out.push_back(uint8_t(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

CarvingImage::CarvingImage(uint32_t bytesPerSector, uint64_t sectors)
    : bps_(bytesPerSector), sectors_(sectors), state_(std::make_unique<carving::CarvingState>()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/quenlo-carving-XXXXXX";
    fd_ = mkstemp(name.data());
    if (fd_ < 0) throw std::runtime_error("mkstemp failed");
    // mkstemp has replaced the X's inside name by now, so the path is taken only after the call.
    path_ = name;
    if (ftruncate(fd_, off_t(bytesPerSector * sectors)) != 0) throw std::runtime_error("ftruncate failed");

    SetSectorSize(bytesPerSector);
    engine_ = std::make_unique<CSector>(path_.data());
    if (engine_->m_Dio.Open() != 0) throw std::runtime_error("cannot open the carving image");
    engine_->UpdateBufferSize(bytesPerSector);
    carving::BeginCarving(*state_, *engine_, uint16_t(bytesPerSector), sectors, &RecordingCallback);
    // Cleared last, so a test sees only the calls made after construction.
    RecordedCalls().clear();
}

CarvingImage::~CarvingImage() {
    engine_->m_Dio.Close(); // the state's copy shares this descriptor and never closes it
    carving::EndCarving(*state_);
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
    SetSectorSize(512);
}

void CarvingImage::Forget() {
    // A sector buffer remembers its last sector; a placed byte must be seen by the next read.
    state_->Nm_Sector.UpdateBufferSize(bps_);
    engine_->UpdateBufferSize(bps_);
}

void CarvingImage::Place(uint64_t sector, uint64_t offset, std::span<const uint8_t> bytes) {
    uint64_t at = sector * bps_ + offset;
    // Checked before any byte is written, because pwrite past the end would enlarge the file. With
    // 512-byte sectors, sector 4 and offset 1000 give byte 3048 of the image.
    if (at + bytes.size() > sectors_ * bps_) throw std::out_of_range("bytes placed beyond the image");
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(at + done));
        if (n <= 0) throw std::runtime_error("pwrite failed");
        // pwrite may write fewer bytes than asked, so the loop goes on from where it stopped.
        done += size_t(n);
    }
    Forget();
}

void CarvingImage::Place(uint64_t sector, uint64_t offset, std::string_view text) {
    Place(sector, offset,
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void CarvingImage::FillSector(uint64_t sector, uint8_t value) {
    Place(sector, 0, std::vector<uint8_t>(bps_, value));
}

std::string SamplePath(std::string_view relative) {
    std::string path = std::string(QUENLO_SAMPLES_DIR) + "/" + std::string(relative);
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? path : std::string();
}

} // namespace carvingtest
