// The FAT12 engine started on a volume image (a device start on the image's path), for the tests that
// link the engine directly.
#pragma once

#include "FAT12FileSystem.h"
#include "FatByteWriter.h"
#include "TempDir.h"

#include <string>

namespace fat12test {

class Fat12Engine {
public:
    // On a copy of the writer's volume.
    explicit Fat12Engine(const testsupport::FatByteWriter& writer) {
        path_ = dir_.Join("volume.img");
        writer.SaveTo(path_);
        rc_ = engine.Initialize(path_.data(), nullptr);
    }
    // On an image file as it is.
    explicit Fat12Engine(std::string image) : path_(std::move(image)) {
        rc_ = engine.Initialize(path_.data(), nullptr);
    }
    ~Fat12Engine() { engine.DeInitialize(); }
    Fat12Engine(const Fat12Engine&) = delete;
    Fat12Engine& operator=(const Fat12Engine&) = delete;

    int StartResult() const { return rc_; }
    const std::string& Path() const { return path_; }

    CFAT12FileSystem engine;

private:
    testsupport::TempDir dir_;
    std::string path_;
    int rc_ = -1;
};

} // namespace fat12test
