// The card system of the real-core tests.
#include "CardSystem.h"

#include <filesystem>
#include <vector>

namespace apptest {

using testsupport::FatImageBuilder;
using testsupport::FatType;

// Lays out block devices, attributes and mounts under root, then puts FAT image files behind the
// device nodes. The constructor declares the fixed disk and an empty card reader; the insert calls
// give the reader its content. insertCard builds the volume, mounts it and wraps a copy in a
// partitioned disk, which insertDisk can replace afterwards.
void CardSystem::someFiles(FatImageBuilder& builder) {
    builder.AddFolder("/DCIM");
    builder.AddFile("/DCIM/IMG_0001.JPG", 300000);
    builder.AddFile("/DCIM/IMG_0002.JPG", 180000);
    builder.AddFile("/NOTES.TXT", 5000);
}

void CardSystem::deletedFilesInFolders(FatImageBuilder& builder) {
    builder.AddFolder("/DCIM");
    builder.AddFolder("/DCIM/100CANON");
    builder.AddFolder("/Documents");
    builder.AddFile("/DCIM/100CANON/Birthday party.jpg", 310000);
    builder.AddFile("/DCIM/100CANON/Kept photo.jpg", 120000);
    builder.AddFile("/DCIM/100CANON/Beach at noon.jpg", 270000);
    builder.AddFile("/Documents/Letter to Anna.txt", 4200);
    builder.Delete("/DCIM/100CANON/Birthday party.jpg");
    builder.Delete("/DCIM/100CANON/Beach at noon.jpg");
    builder.Delete("/Documents/Letter to Anna.txt");
}

CardSystem::CardSystem() {
    root.Mount("/dev/sda1", "/", "ext4");
    root.AddBlockDevice("sda", 8, 0);
    root.AddBlockDevice("sda1", 8, 1, "sda");
    root.AddBlockAttribute("sda", "removable", "0\n");
    root.AddBlockDevice("sdz", kCardMajor, kCardMinor);
    root.AddBlockDevice("sdz1", kCardMajor, kCardMinor + 1, "sdz");
    root.AddBlockAttribute("sdz", "removable", "1\n");
    // The padding and newline are deliberate: the outline flow expects the plain name "Card
    // Reader", so the reader of this attribute has to trim them.
    root.AddBlockAttribute("sdz", "device/model", "Card Reader     \n");
}

std::string CardSystem::insertCard(FatType type, uint64_t sizeMiB, const Filling& fill,
                                   const std::string& mountPoint, bool removable) {
    root.AddBlockAttribute("sdz", "removable", removable ? "1\n" : "0\n");
    builder = std::make_unique<FatImageBuilder>(type, sizeMiB);
    if (fill) fill(*builder);
    const std::string image = root.AddDevice("sdz1", builder->Build());
    // Comes after Build() because the volume's bytes are read back from the image file.
    insertCardDisk(builder->ImagePath());
    root.Mount("/dev/sdz1", mountPoint, "vfat");
    return image;
}

void CardSystem::insertCardDisk(const std::string& volumeImage) {
    const std::vector<uint8_t> volume = testsupport::ReadFileBytes(volumeImage);
    // A 40 MiB volume gives 81920 sectors, so the whole disk comes to 2048 + 81920 = 83968.
    const uint64_t volumeSectors = volume.size() / 512;
    std::vector<uint8_t> disk(kPartitionStart * 512, 0);
    // One primary entry at byte 446: a FAT type (0x0C), its first sector and its length.
    uint8_t* entry = disk.data() + 446;
    entry[4] = 0x0C;
    for (int i = 0; i < 4; ++i) {
        // Both numbers are stored lowest byte first: 2048 (0x800) becomes 00 08 00 00.
        entry[8 + i] = uint8_t(kPartitionStart >> (8 * i));
        entry[12 + i] = uint8_t(volumeSectors >> (8 * i));
    }
    // Without this signature at the end of sector 0 the disk does not count as an MBR disk.
    disk[510] = 0x55;
    disk[511] = 0xAA;
    disk.insert(disk.end(), volume.begin(), volume.end());
    root.AddDevice("sdz", disks.WriteFile("card-disk.img", disk));
    diskSectors = kPartitionStart + volumeSectors;
    root.AddBlockAttribute("sdz", "size", std::to_string(diskSectors) + "\n");
}

// Changes only the partition node and its mount; the disk sdz and its recorded size stay as they
// were.
void CardSystem::insertImage(const std::string& imagePath) {
    root.AddDevice("sdz1", imagePath);
    root.Mount("/dev/sdz1", kMount, "vfat");
}

void CardSystem::insertDisk(const std::string& imagePath, uint64_t sectors) {
    std::filesystem::remove(root.Host("/dev/sdz")); // the card's own disk goes
    root.AddDevice("sdz", imagePath);
    diskSectors = sectors;
    root.AddBlockAttribute("sdz", "size", std::to_string(sectors) + "\n");
}

void CardSystem::attachImage(const Filling& fill) {
    root.AddBlockDevice("loop7", 7, 7);
    root.AddBlockAttribute("loop7", "loop/backing_file", "/home/tester/card.img\n");
    // A builder of its own, so the card's builder and its list of deleted files remain usable.
    imageBuilder = std::make_unique<FatImageBuilder>(FatType::Fat32, 40);
    if (fill) fill(*imageBuilder);
    root.AddDevice("loop7", imageBuilder->Build());
    root.Mount("/dev/loop7", kImageMount, "vfat");
}

} // namespace apptest
