// CSector: a sector buffer over a CDio that remembers the last sector read (sector 0 is never remembered)
// and does not read it again. Engines keep one CSector for their life and re-target it to a new source with
// Retarget(), taking over the descriptor of a temporary CSector opened on that source.
//
// The remembered sector is a promise that the buffer holds that sector's bytes as the medium has them. So it
// is forgotten after a failed read (the buffer holds what the read left), after a failed write (the buffer
// holds bytes the medium does not), whenever the buffer is replaced, and when a writer that changed the
// buffer in place calls Forget() because the change did not reach the medium.
#pragma once

#include "Dio.h"

#include <cstdint>

class CSector {
public:
    CSector();
    explicit CSector(char* devicePath);
    explicit CSector(CStringA imagePath);
    CSector(int drive, _ULARGE_INTEGER startSector);
    CSector(CSector& other);
    // Copies buffer, remembered sector and the source's descriptor (shared, never closed by this copy) with
    // the sector size its positions are counted in.
    CSector& operator=(CSector& other);
    virtual ~CSector();

    // operator= that also takes over the descriptor's ownership from `opened` and closes the descriptor
    // this sector buffer owned before, when it differs.
    CSector& Retarget(CSector& opened);

    int ReadSector(_ULARGE_INTEGER sector);
    int WriteSector(_ULARGE_INTEGER sector, unsigned short dataKind, unsigned char unused = 0);
    void UpdateSectorSize(unsigned long size);
    void UpdateBufferSize(unsigned long size);
    // No sector is remembered any more: the next read of any sector is a real read.
    void Forget() { m_LastSector.QuadPart = 0; }

    unsigned char* m_pBuffer;
    uint32_t m_dwBufferSize;
    CDio m_Dio;
    _ULARGE_INTEGER m_LastSector{}; // 0: none

private:
    void CopyFrom(const CSector& other);
    void ReplaceBuffer(unsigned long size);
};
