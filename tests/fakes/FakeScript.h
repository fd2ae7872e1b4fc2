// Scripted messages of the fake plug-in. QUENLO_FAKE_PLUGIN_SCRIPT names a file read at each scan call, one
// line per message or answer, fields separated by '|':
//
//   <receiver>|<name>|<key>=<value>|...
//
//   receiver  file   sent by ScanDrive through the callback InitialisePlugInD kept
//             quick  sent by QuickScan through its callback
//             adv    sent by SectorScan and PhysicalSectorScan through theirs
//             return the export named in <name> answers the number in the third field
//                    ("return|InitialisePlugInD|7"); without a line each answers 0
//   keys      the argument numbers of the receiver's type ("2=RBS", "8=5", "12=/dev/x"); an argument with
//             no key is empty, 0 or null (argument 12 too)
//   records   found=<name>;<folder>;<first cluster>;<long name>;<size>;<sector count>
//                    a _FindFileStructs of the array (file: argument 17, quick: 18), made with new[] and
//                    handed over as a plug-in does; its device path is the one the last start was given
//             entry=<8.3 bytes>;<attribute>;<size>;<high cluster>;<low cluster>;<folder>;<long name>
//                    a _ScanResult of the quick list (argument 17)
//             carved=<name>;<start sector>;<size>
//                    an _AdvanvedScan of the list (argument 7)
//             list   the list or array is sent (empty) even without records; in a quick line the array
//                    goes with "Quick Fat12", the list with any other name
//   A batch line without its count key (8 for file and quick, 3 for adv) counts its records.
//
// Texts take \xHH for any byte; numbers are decimal or 0x hex. Lines of another form (a fake Sectrel's
// "OpenDriveRaw 32 1") and lines starting with '#' are ignored.
#pragma once

#include "PluginCallbacks.h"

namespace fakescript {

// The answer a "return" line gives the export, or 0.
int Answer(const char* exportName);

// Sends the receiver's lines in file order. The device path is the one the plug-in was given (or null).
void SendFileLines(FileFoundCallback callback, const char* devicePath);
void SendQuickLines(QuickScanCallback callback, const char* devicePath);
void SendAdvLines(AdvScanCallback callback);

} // namespace fakescript
