// The Fat32 plug-in object and its one global instance.
#include "Fat32App.h"

CFat32App theApp;

CFat32App::CFat32App() = default;
CFat32App::~CFat32App() = default;

int CFat32App::Initialize(CStringA imagePath, FileFoundCallback callback) {
    return CFATFileSystem::Initialize(imagePath, callback);
}
