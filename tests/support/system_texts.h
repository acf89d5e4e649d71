// The texts the system shows: the catalog's messages, each placeholder
// standing for any value of its kind, and the fixed texts shown beside the
// catalog. Sweeps and the whole-run fuzzer hold every box to them.
#ifndef SFX_TESTS_SUPPORT_SYSTEM_TEXTS_H
#define SFX_TESTS_SUPPORT_SYSTEM_TEXTS_H

#include <string>
#include <vector>

namespace fixture {

// The catalog's texts; call while the catalog is loaded.
std::vector<std::string> LoadedCatalogTexts();

// Whether `text` is one of the system's texts, given the catalog's.
bool IsSystemText(const std::string& text, const std::vector<std::string>& catalog);

// Whether `text` is what the wsprintfA format `format` can make (%s, %d,
// %u, %x with flags, width and 'l'; %% is a percent sign).
bool FormatMatches(const std::string& format, const std::string& text);

}  // namespace fixture

#endif
