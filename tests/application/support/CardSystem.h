// A system of image files for the tests on the real core: "/" on a fixed disk sda, and a removable card
// reader sdz (model "Card Reader") whose partition sdz1 is a FAT image built by the real tools, mounted at
// /media/tester/CARD unless told otherwise. The reader's disk node is an MBR disk whose one partition, at
// sector 2048, holds a copy of that volume (the whole-disk list shows only disks with a partition scheme).
// An attached image can be added as a loop device with a backing file. Everything lives under a
// FakeSystemRoot for as long as the object.
#pragma once

#include "FakeSystemRoot.h"
#include "FatImageBuilder.h"
#include "TempDir.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace apptest {

class CardSystem {
public:
    static constexpr char kMount[] = "/media/tester/CARD";
    static constexpr char kImageMount[] = "/media/tester/IMAGE";
    static constexpr unsigned kCardMajor = 8;
    static constexpr unsigned kCardMinor = 16; // sdz; its number names the disk "disk" + (8 << 20) + 16
    static constexpr uint64_t kPartitionStart = 2048; // the card's partition on its disk, in sectors

    // What goes on the card: the files in the builder's queue.
    using Filling = std::function<void(testsupport::FatImageBuilder&)>;
    // A folder with two photos and a text at the root, none deleted.
    static void someFiles(testsupport::FatImageBuilder& builder);
    // Folders holding files that were deleted (long names, which survive deletion), and one kept file.
    static void deletedFilesInFolders(testsupport::FatImageBuilder& builder);

    CardSystem();

    // Builds the card image and mounts it; the image's path.
    std::string insertCard(testsupport::FatType type, uint64_t sizeMiB, const Filling& fill = someFiles,
                           const std::string& mountPoint = kMount, bool removable = true);
    // An image made elsewhere (a crafted volume) as the card's partition, mounted at kMount.
    void insertImage(const std::string& imagePath);
    // A whole-disk image as the card reader's disk /dev/sdz, with its size in 512-byte sectors.
    void insertDisk(const std::string& imagePath, uint64_t sectors);
    // A second FAT32 image attached as /dev/loop7 (a loop device with a backing file), mounted at
    // /media/tester/IMAGE.
    void attachImage(const Filling& fill = someFiles);

    // The host path of the card's node.
    std::string cardNode() const { return root.Host("/dev/sdz1"); }
    // The card's disk in 512-byte sectors: the partition's start and the volume.
    uint64_t cardDiskSectors() const { return diskSectors; }

    testsupport::FakeSystemRoot root;
    std::unique_ptr<testsupport::FatImageBuilder> builder; // the card's
    std::unique_ptr<testsupport::FatImageBuilder> imageBuilder;

private:
    void insertCardDisk(const std::string& volumeImage);

    testsupport::TempDir disks;
    uint64_t diskSectors = 0;
};

} // namespace apptest
