// The file-type checkers. Each sizes the carved candidate that begins at sector `start`: it reads through
// state.Nm_Sector and returns the candidate's length in bytes, 0 to reject it. A checker never reports an
// error, bounds its reading by a cap, and sends "CHECK_FILE" only when it has a type code (CheckerFrame.h).
// One family per source file; every checker also has one row in registry.cpp.
#pragma once

#include "carving/CarvingState.h"

#include <cstdint>

namespace carving {

// --- Header-field sizers (header_fields.cpp) ------------------------------------------------------------
uint32_t Check_Wmf(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Cab(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Dbx(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Mdx(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Vss(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Vst(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Dvf(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Aif(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Aiff(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Wri(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Rpt(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Nsf(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_CDR(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_SWF(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Url(CarvingState& state, _ULARGE_INTEGER start);

// Hexadecimal text helpers: the value of a text of hex digits read from its end, -1 for a non-digit.
int32_t HToI(const char* text);
int32_t HCharToI(char c, int32_t power);

// --- Windowed end-marker searches (end_markers.cpp) -----------------------------------------------------
uint32_t Check_Arj(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Mp1(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_M1v(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Fbx(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Eml(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Hlp(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Lwp(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_M4b(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Lso(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Asx(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Bkf(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Jar(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Gz(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Gzip(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Rm(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Midi(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Mbx(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Vsd(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Ra(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Ai(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_3gpp(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_3gpp2(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Prm(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_EMF(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_FH11(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_JP2(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_FH9(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_FH8(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_XAR(CarvingState& state, _ULARGE_INTEGER start);

// --- DWG end finder (dwg.cpp) -----------------------------------------------------------------------------
// Uses state.g_uiDWGVer (9, 12, 14 or 15; any other version gives 0).
uint32_t Check_DWG(CarvingState& state, _ULARGE_INTEGER start);
// The version a sector beginning "AC10" + "09"/"12"/"14"/"15" declares (9, 12, 14, 15), else 0.
uint32_t DwgVersionOf(const uint8_t* sector, uint32_t size);

// --- Stubs: reject every candidate, send nothing (stubs.cpp) ---------------------------------------------
uint32_t Check_Xls(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Dbc(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_DXF(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_EPX(CarvingState& state, _ULARGE_INTEGER start);
uint32_t check_OFFICE(CarvingState& state, uint32_t byteLimit);
uint32_t check_TIFF(CarvingState& state, uint32_t byteLimit);

// --- Header-checked end searches with a look-ahead sector -------------------------------------------------
// (jpeg.cpp, mp3.cpp, markup.cpp, zip.cpp, png.cpp, rar.cpp, pdf.cpp, midi.cpp.) Each advances
// state.PresentSectorNo by the sectors it searched after S, except Check_Mid, which sets Byteorder to 0.
uint32_t Check_Jpg(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_MP3ID3(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Xmp(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Html(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Zip(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Png(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Rar(CarvingState& state, _ULARGE_INTEGER start);
uint32_t check_Pdfs(CarvingState& state, _ULARGE_INTEGER start);
uint32_t Check_Mid(CarvingState& state, _ULARGE_INTEGER start);

// --- GIF and EXE stream walkers (gif.cpp, exe.cpp) --------------------------------------------------------
// Both start at state.PresentSectorNo and grow state.buf by whole sectors; lengths are exact (no padding).
// check_GIF: `byteLimit` bounds its single-byte fetches; its result is also left in ALLFileSize and buf stays
// allocated (the caller releases it). check_EXE releases buf itself; it is also the recognition's EXE test.
uint32_t check_GIF(CarvingState& state, uint32_t byteLimit);
uint32_t check_EXE(CarvingState& state);

// --- Camera raw and movie sizers (raw.cpp, movie.cpp) ------------------------------------------------------
// TIFF-based raws; leaves the raw format in state.mRawSubType (1 NEF, 2 SR2, 3 PEF, 4 CR2, 5 ORF, 6 KDC,
// 7 TIFF, 8 DCR, 10 SRF, 20 MOS, 21 DNG, 0 none) and the walk's results in the state.
uint32_t Check_NefE5700(CarvingState& state, _ULARGE_INTEGER start);
// The JPEG stored after a Canon TIFF of `length` bytes (`sector` holds its byte `length`): the position
// after its FF D9 counted from `sector`, the position reached past 20,971,520, or 0 without FF D8.
uint32_t checkForJPEGExt(CarvingState& state, _ULARGE_INTEGER sector, _ULARGE_INTEGER start,
                         unsigned long length);
uint32_t Check_crw(CarvingState& state, _ULARGE_INTEGER start); // Canon CRW
uint32_t Check_Raw(CarvingState& state, _ULARGE_INTEGER start); // Sigma X3F
uint32_t Check_mrw(CarvingState& state, _ULARGE_INTEGER start); // Minolta MRW
uint32_t Check_raf(CarvingState& state, _ULARGE_INTEGER start); // Fuji RAF
uint32_t Check_Mov(CarvingState& state, _ULARGE_INTEGER start); // QuickTime movie

} // namespace carving
