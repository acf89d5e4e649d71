// The driver's line protocol, shared by the driver and the tests that read
// it: one line per event or reply, fields separated by tabs, texts with
// backslash, tab, carriage return and line feed escaped as \\ \t \r \n.
// Plain C++: built into the Windows driver and into the native tests.
#ifndef SFX_TOOLS_WINEDRIVER_PROTOCOL_H
#define SFX_TOOLS_WINEDRIVER_PROTOCOL_H

#include <string>
#include <vector>

namespace protocol {

std::string Escape(const std::string& text);
std::string Unescape(const std::string& text);
// The fields of one line; a line without tabs is one field.
std::vector<std::string> SplitTabs(const std::string& line);
std::string JoinTabs(const std::vector<std::string>& fields);

}  // namespace protocol

#endif
