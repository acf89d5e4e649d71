// The byte source: the image or the open piece of a set, the block the
// archive is read in, the read-ahead the records and names come from, skips,
// refills of entry data and the changes from piece to piece.
#ifndef SFX_EXTRACT_ARCHIVE_INPUT_H
#define SFX_EXTRACT_ARCHIVE_INPUT_H

#include <stdint.h>

#include "platform/platform.h"

// At start-up: sets every initial value and opens the image at `imagePath`
// (kept: it names a set's pieces); false when it cannot be opened.
bool OpenArchiveInput(const char* imagePath);
// At start-up: the input block; false when it cannot be had.
bool AllocateInputBlock();
// At teardown: frees the block and the piece table, closes the file.
void CloseArchiveInput();
// The file open now: start-up reads the stub, the header strings and the
// piece table through it.
HFILE ArchiveFile();
// The image is disk 1 of a multi-disk set.
bool ArchiveInPieces();
// Returns only with the wanted disk's piece open at its first byte; what
// was read ahead from the old piece is dropped with it.
void PromptForDisk(uint16_t wanted, bool exeName);

// At the start of each run: the walk's first byte, the start of the
// archive on disk 1 of a set, or in the image.
void RewindArchiveInput();
// File position of the next byte the walk takes, in the current piece.
uint32_t ArchivePosition();
// Copies the next `size` bytes of the archive to `to`; false when the file
// (the piece) holds fewer. Never follows onto another disk.
bool TakeArchiveBytes(void* to, uint32_t size);
// The same for a record that must lie whole in one piece: a short one is a
// read error with shortCode on a single image; on a multi-disk set it is
// read anew from the next piece, and short again is shortAgainCode.
void TakeWholeRecord(void* to, uint32_t size, int shortCode, int shortAgainCode);
// Makes `size` bytes lie whole in the read-ahead without taking them; false
// when the file (the piece) ends or fails first.
bool ReadAhead(uint32_t size);
// Passes over `count` bytes of the archive that are not read.
void SkipArchiveBytes(uint32_t count);
// Points *block at the next archive bytes, at most `most` (above 0), and
// returns how many: those read ahead, else one block read. They are the
// caller's to change in place (the decryption) until the next take. On a
// multi-disk set a short block is used as it is and the rest comes from the
// next piece; 0 when that piece has nothing where the data goes on.
uint32_t TakeDataBytes(uint32_t most, uint8_t** block);
// What a read outside the walk (`moved` bytes in `elapsed` ms) tells of the
// medium: a slow one makes the walk's pieces small from its first read.
void LearnReadSpeed(uint32_t moved, uint32_t elapsed);

#endif
