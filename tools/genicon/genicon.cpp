// Build-time tool: turns the readable pixel map of the program icon into an
// .ico file (one 32 x 32 image, 16 colours, with its transparency mask).
//   genicon icon.txt out.ico
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Being a multiple of 8, this width gives colour rows of 16 bytes and mask rows of 4. Both end on
// the 32-bit boundary that bitmap rows need, so MakeIcon writes no row padding.
const int kSize = 32;

// ReadMap fills both members in step: index[key] is the key's position in colours. The '.' of
// transparent pixels is not looked up here, but stands for index 0.
struct Palette {
  std::map<char, int> index;  // key -> colour index
  std::vector<uint32_t> colours;
};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "genicon: %s\n", why.c_str());
  std::exit(1);
}

// Low byte first, as the icon format wants: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

void ReadMap(const char* path, Palette* palette, std::vector<std::string>* rows) {
  std::ifstream in(path);
  if (!in) Fail(std::string("cannot read ") + path);
  palette->colours.push_back(0);  // index 0: behind transparent pixels
  std::string line;
  while (std::getline(in, line)) {
    // This test comes before the row checks, so a pixel row cannot begin with '#'.
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("palette ", 0) == 0) {
      std::istringstream fields(line.substr(8));
      char key;
      std::string rgb;
      if (!(fields >> key >> rgb) || rgb.size() != 6) Fail("bad palette line: " + line);
      // Index 0 is already taken, so a size of 16 means that 15 keys were read.
      if (palette->colours.size() >= 16) Fail("more than 15 colours");
      // The size before the push is the new colour's index: the first palette line gets 1. A
      // repeated key moves to the later colour.
      palette->index[key] = int(palette->colours.size());
      palette->colours.push_back(uint32_t(std::stoul(rgb, nullptr, 16)));
      continue;
    }
    if (int(line.size()) != kSize) Fail("a row must have 32 pixels: " + line);
    // A key must be defined above the first row that uses it. MakeIcon relies on this check when
    // it looks keys up with at().
    for (char c : line)
      if (c != '.' && !palette->index.count(c)) Fail(std::string("unknown colour key ") + c);
    rows->push_back(line);
  }
  if (int(rows->size()) != kSize) Fail("the map must have 32 rows");
}

std::vector<uint8_t> MakeIcon(const Palette& palette, const std::vector<std::string>& rows) {
  std::vector<uint8_t> image;
  Put32(image, 40);  // BITMAPINFOHEADER
  Put32(image, kSize);
  Put32(image, kSize * 2);  // colour rows and mask rows
  Put16(image, 1);
  Put16(image, 4);
  Put32(image, 0);
  Put32(image, 0);
  Put32(image, 0);
  Put32(image, 0);
  Put32(image, 16);
  Put32(image, 0);
  for (int i = 0; i < 16; i++) {
    uint32_t rgb = i < int(palette.colours.size()) ? palette.colours[i] : 0;
    image.push_back(uint8_t(rgb));        // blue
    image.push_back(uint8_t(rgb >> 8));   // green
    image.push_back(uint8_t(rgb >> 16));  // red
    image.push_back(0);
  }
  for (int y = kSize - 1; y >= 0; y--)  // bottom-up
    for (int x = 0; x < kSize; x += 2) {
      auto at = [&](int column) {
        char c = rows[y][column];
        return c == '.' ? 0 : palette.index.at(c);
      };
      image.push_back(uint8_t(at(x) << 4 | at(x + 1)));
    }
  for (int y = kSize - 1; y >= 0; y--)
    for (int x = 0; x < kSize; x += 8) {
      uint8_t bits = 0;
      for (int b = 0; b < 8; b++)
        if (rows[y][x + b] == '.') bits |= uint8_t(0x80 >> b);
      image.push_back(bits);
    }

  std::vector<uint8_t> file;
  Put16(file, 0);  // ICONDIR
  Put16(file, 1);
  Put16(file, 1);
  file.push_back(kSize);  // ICONDIRENTRY
  file.push_back(kSize);
  file.push_back(16);
  file.push_back(0);
  Put16(file, 1);
  Put16(file, 4);
  Put32(file, uint32_t(image.size()));
  Put32(file, 6 + 16);
  file.insert(file.end(), image.begin(), image.end());
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: genicon icon.txt out.ico");
  Palette palette;
  std::vector<std::string> rows;
  ReadMap(argv[1], &palette, &rows);
  std::vector<uint8_t> icon = MakeIcon(palette, rows);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(icon.data()), std::streamsize(icon.size()));
  if (!out) Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
