// Multi-disk sets: disk prompts, volume labels, piece names and the piece
// table. What is open is the byte source's (archive_input.cpp): this file
// finds each piece and checks it.
#ifndef SFX_EXTRACT_MULTIDISK_H
#define SFX_EXTRACT_MULTIDISK_H

#include <stdint.h>

#include "platform/platform.h"

// Bytes of a piece without a table entry: it is read to its file's end (a
// single image, a set without a piece table).
enum : uint32_t { PIECE_TO_FILE_END = 0xFFFFFFFFu };

// Forms in `piece` (NAME_TEXT_SIZE + 4 bytes) the path of the wanted disk's
// piece of the image at `imagePath`, named with ".EXE" or ".ZIP": the one in
// a copied set's sibling folder where that is the set's, else on the disk
// the drive holds once its label names the wanted one. Abort and Cancel of
// the prompts end the run.
void FindPiece(const char* imagePath, uint16_t wanted, bool exeName, char* piece);
// At the start of each run: whether the copied pieces are the set's is
// looked at anew, when the first of them is wanted.
void ForgetCopiedSet();
// At start-up: reads a set's piece table from the open `image`, or notes
// that there is none; a table that cannot be had ends start-up.
void LoadPieceTable(HFILE image);
// Frees the table (teardown).
void ForgetPieceTable();
// Reads the piece open in `file` from `start` once, before the walk takes
// any of it, and checks it against disk `disk`'s table entry: a piece
// changed, cut short or from another set, or a disk the set does not have,
// ends the run as damaged. Returns the piece's size, the bytes the walk may
// take from `start`; PIECE_TO_FILE_END, reading nothing, without a table.
uint32_t CheckPiece(HFILE file, uint16_t disk, uint32_t start);

#endif
