// The Run Folvex button: starts the full archiver on this self-extractor.
#ifndef SFX_UI_LAUNCHER_H
#define SFX_UI_LAUNCHER_H

// True when the archiver was started; the main dialog then ends.
bool LaunchArchiver();

#endif
