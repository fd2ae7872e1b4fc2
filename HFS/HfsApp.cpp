// The HFS plug-in object.
#include "HfsApp.h"

CHfsApp::CHfsApp() = default;
CHfsApp::~CHfsApp() = default;

int CHfsApp::Initialize(CStringA /*imagePath*/, FileFoundCallback callback) {
    return CHfsFileSystem::Initialize(static_cast<char*>(nullptr), callback);
}
