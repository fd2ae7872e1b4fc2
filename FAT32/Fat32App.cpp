// The Fat32 plug-in object and its one global instance.
#include "Fat32App.h"

CFat32App theApp;

CFat32App::CFat32App() = default;
CFat32App::~CFat32App() = default;
