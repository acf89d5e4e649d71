// The sequential reader: extraction driver, record walk and input blocks.
#ifndef SFX_EXTRACT_READER_H
#define SFX_EXTRACT_READER_H

#include <stdint.h>

#include "core/stream.h"  // NextInputByte, TakeArchiveBytes

// 0 when the walk reached its end, else ABORT_CANCEL or ABORT_STOP.
int RunExtraction();
void WalkArchive();
void SkipCentralHeader();
void ReadEntryName(uint16_t length, char* buffer);
// The same for a record that must lie whole in one piece: a short one is a
// read error with shortCode on a single image; on a multi-disk set it is
// read anew from the next piece, and short again is shortAgainCode.
void TakeWholeRecord(void* to, uint32_t size, int shortCode, int shortAgainCode);
// Passes over `count` bytes of the archive that are not read.
void SkipArchiveBytes(uint32_t count);
uint32_t RefillInput();
// File position of the next byte the walk takes, in the current piece.
uint32_t ArchivePosition();
// 0 when the first count bytes are equal (also for count 0), else 1.
int BytesDiffer(const void* a, const void* b, uint32_t count);
// Writes the byte 'P' in front of each stored signature tail.
void BuildRecordSignatures();

#endif
