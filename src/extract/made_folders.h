// The folders a run has made, so that a run that does not complete takes
// away those it left empty, as it takes away a broken file.
#ifndef SFX_EXTRACT_MADE_FOLDERS_H
#define SFX_EXTRACT_MADE_FOLDERS_H

// Notes a folder the run has just made (a path in the run's form). Folders
// are made top down, so each one is noted after the one above it.
void NoteMadeFolder(const char* path);
// Removes the folders noted that are empty, the last made first, so that a
// folder is empty of the run's own folders when its turn comes. A folder
// that holds anything stays, and so does every folder the run did not make.
void RemoveEmptyMadeFolders();
// Empties the list; every run ends with it, however it ends.
void ForgetMadeFolders();

#endif
