// Build-time tool: writes the manual page of mksfx from its --help text, so
// that the two never differ.
//   genman path/to/mksfx mksfx.1
//
// The help text's shape: "usage:" lines, a description, then sections under
// headings that end with a colon after an empty line. Under a heading that
// ends with "options:", option lines start with two blanks and their text
// goes on at column 25; elsewhere, lines of four blanks are examples and
// the rest is running text.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

enum { OPTION_TEXT_COLUMN = 24, EXAMPLE_INDENT = 4 };

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "genman: %s\n", why.c_str());
  std::exit(1);
}

std::vector<std::string> OutputLines(const std::string& program, const char* option) {
  std::string command = "'" + program + "' " + option;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) Fail("cannot run " + command);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  if (pclose(pipe) != 0) Fail(command + " failed");
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Text as roff reads it: backslashes and minus signs escaped, no line
// starting with a control character.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

std::string Stripped(const std::string& line) {
  size_t start = line.find_first_not_of(' ');
  return start == std::string::npos ? "" : line.substr(start);
}

size_t Indent(const std::string& line) {
  size_t start = line.find_first_not_of(' ');
  return start == std::string::npos ? line.size() : start;
}

// "-o, --output FILE": the option names in bold, their values in italics.
std::string OptionTag(const std::string& tag) {
  std::string out;
  size_t at = 0;
  while (at < tag.size()) {
    size_t end = tag.find(' ', at);
    if (end == std::string::npos) end = tag.size();
    std::string word = tag.substr(at, end - at);
    std::string comma;
    if (!word.empty() && word.back() == ',') {
      comma = ",";
      word.pop_back();
    }
    if (!out.empty()) out += " ";
    out += (word[0] == '-' ? "\\fB" : "\\fI") + Roff(word) + "\\fR" + comma;
    at = end + 1;
  }
  return out;
}

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper((unsigned char)c));
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Writes the page from the help text's lines.
struct PageWriter {
  std::string out;
  bool inOptions = false;  // below a heading of options
  bool inExample = false;  // between .nf and .fi
  bool newParagraph = false;

  void Line(const std::string& text) { out += text + "\n"; }

  void EndExample() {
    if (!inExample) return;
    Line(".fi");
    Line(".RE");
    inExample = false;
  }

  void Heading(const std::string& title, bool sawOptions) {
    EndExample();
    inOptions = EndsWith(title, " options");
    if (inOptions && !sawOptions) Line(".SH OPTIONS");
    Line(inOptions ? ".SS \"" + Roff(title) + "\"" : ".SH \"" + Roff(Upper(title)) + "\"");
    newParagraph = false;
  }

  void Text(const std::string& line) {
    if (line.empty()) {
      EndExample();
      newParagraph = true;
      return;
    }
    size_t indent = Indent(line);
    if (inOptions && indent == 2) {
      EndExample();
      std::string body = Stripped(line);
      size_t gap = body.find("  ");
      Line(".TP");
      Line(OptionTag(body.substr(0, gap)));
      if (gap != std::string::npos) Line(Roff(Stripped(body.substr(gap))));
    } else if (inOptions && indent == OPTION_TEXT_COLUMN) {
      Line(Roff(Stripped(line)));
    } else if (indent == EXAMPLE_INDENT) {
      if (!inExample) {
        Line(".PP");
        Line(".RS");
        Line(".nf");
        inExample = true;
      }
      Line(Roff(Stripped(line)));
    } else if (indent == 0) {
      EndExample();
      if (newParagraph) Line(".PP");
      newParagraph = false;
      Line(Roff(line));
    } else {
      Fail("a help line of an indent the page has no form for: \"" + line + "\"");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: genman MKSFX OUT.1");
  std::vector<std::string> help = OutputLines(argv[1], "--help");
  std::vector<std::string> version = OutputLines(argv[1], "--version");
  if (help.empty() || help[0].compare(0, 7, "usage: ") != 0 || version.empty())
    Fail("unexpected --help text");
  std::string name = version[0].substr(0, version[0].find(' '));
  std::string release = version[0].substr(0, version[0].find(" ("));

  PageWriter page;
  page.Line(".\\\" Made by genman from the output of " + name +
            " --help; edit that text, not this page.");
  page.Line(".TH " + Upper(name) + " 1 \"\" \"" + Roff(release) + "\" \"User Commands\"");
  size_t at = 0;
  page.Line(".SH SYNOPSIS");
  page.Line(".nf");
  for (; at < help.size() && !help[at].empty(); at++) {
    std::string usage = Stripped(at == 0 ? help[at].substr(7) : help[at]);
    page.Line("\\fB" + name + "\\fR" + Roff(usage.substr(name.size())));
  }
  page.Line(".fi");
  // The description's first words, up to its colon, are the page's summary.
  std::string description = at + 1 < help.size() ? help[at + 1] : "";
  std::string summary = description.substr(0, description.find(':'));
  if (!summary.empty()) summary[0] = char(std::tolower((unsigned char)summary[0]));
  std::string head = ".SH NAME\n" + name + " \\- " + Roff(summary) + "\n";
  size_t synopsis = page.out.find(".SH SYNOPSIS");
  page.out.insert(synopsis, head);
  page.Line(".SH DESCRIPTION");

  bool sawOptions = false;
  for (at++; at < help.size(); at++) {
    const std::string& line = help[at];
    bool heading = !line.empty() && line[0] != ' ' && line.back() == ':' && help[at - 1].empty();
    if (heading) {
      page.Heading(line.substr(0, line.size() - 1), sawOptions);
      sawOptions = sawOptions || page.inOptions;
      continue;
    }
    page.Text(line);
  }
  page.EndExample();

  std::ofstream out(argv[2], std::ios::binary);
  out << page.out;
  if (!out.flush()) Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
