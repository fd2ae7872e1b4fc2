// The card system of the real-core tests.
#include "CardSystem.h"

namespace apptest {

using testsupport::FatImageBuilder;
using testsupport::FatType;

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
    root.AddBlockAttribute("sdz", "device/model", "Card Reader     \n");
}

std::string CardSystem::insertCard(FatType type, uint64_t sizeMiB, const Filling& fill,
                                   const std::string& mountPoint, bool removable) {
    root.AddBlockAttribute("sdz", "removable", removable ? "1\n" : "0\n");
    builder = std::make_unique<FatImageBuilder>(type, sizeMiB);
    if (fill) fill(*builder);
    const std::string image = root.AddDevice("sdz1", builder->Build());
    root.Mount("/dev/sdz1", mountPoint, "vfat");
    return image;
}

void CardSystem::insertImage(const std::string& imagePath) {
    root.AddDevice("sdz1", imagePath);
    root.Mount("/dev/sdz1", kMount, "vfat");
}

void CardSystem::insertDisk(const std::string& imagePath, uint64_t sectors) {
    root.AddDevice("sdz", imagePath);
    root.AddBlockAttribute("sdz", "size", std::to_string(sectors) + "\n");
}

void CardSystem::attachImage(const Filling& fill) {
    root.AddBlockDevice("loop7", 7, 7);
    root.AddBlockAttribute("loop7", "loop/backing_file", "/home/tester/card.img\n");
    imageBuilder = std::make_unique<FatImageBuilder>(FatType::Fat32, 40);
    if (fill) fill(*imageBuilder);
    root.AddDevice("loop7", imageBuilder->Build());
    root.Mount("/dev/loop7", kImageMount, "vfat");
}

} // namespace apptest
