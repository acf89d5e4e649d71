// The sequential reader: extraction driver, record walk and input blocks.
#ifndef SFX_EXTRACT_READER_H
#define SFX_EXTRACT_READER_H

#include <stdint.h>

#include "core/interface.h"  // RunExtraction
#include "core/stream.h"     // TakeArchiveBytes

void WalkArchive();
void SkipCentralHeader();
void ReadEntryName(uint16_t length, char* buffer);
// The same for a record that must lie whole in one piece: a short one is a
// read error with shortCode on a single image; on a multi-disk set it is
// read anew from the next piece, and short again is shortAgainCode.
void TakeWholeRecord(void* to, uint32_t size, int shortCode, int shortAgainCode);
// Passes over `count` bytes of the archive that are not read.
void SkipArchiveBytes(uint32_t count);
// The entry's next block of data, decrypted: points *next at it and returns
// its length, never more than the entry still holds; 0 once its data is used
// up.
uint32_t RefillInput(const uint8_t** next);
// File position of the next byte the walk takes, in the current piece.
uint32_t ArchivePosition();
// 0 when the first count bytes are equal (also for count 0), else 1.
int BytesDiffer(const void* a, const void* b, uint32_t count);
// Writes the byte 'P' in front of each stored signature tail.
void BuildRecordSignatures();
// Whether the 4 bytes are the signature of a record that a listing or a
// streaming tool takes: local and central header, end record, data
// descriptor, Zip64 end record and locator.
bool HoldsRecordSignature(const uint8_t* bytes);

// The size of the next piece on a medium where the last one, `moved` bytes
// of a piece of `size` (0: IO_BLOCK), took `elapsed` milliseconds: small
// enough that one takes at most half of DRAIN_INTERVAL_MS, so that with the
// drain after it the queue never waits the whole interval; doubled again
// while pieces are quick; between DISK_SET_BLOCK and IO_BLOCK.
uint32_t NextPieceSize(uint32_t size, uint32_t moved, uint32_t elapsed);
// What a read outside the walk (`moved` bytes in `elapsed` ms) tells of the
// medium: a slow one makes the walk's pieces small from its first read.
void LearnReadSpeed(uint32_t moved, uint32_t elapsed);

#endif
