// The main dialog under Wine, walked step by step: the prompt and title, the
// folder field, Unzip with its boxes, Overwrite, aborting a run, the meter,
// auto mode, and screenshots of the dialog before, during and after a run.
// The cases are parameterised by the stub they run on.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/exit_code.h"
#include "wine/dialog_session.h"
#include "wine/wine_harness.h"

#include "dialog_ids.h"

namespace fs = std::filesystem;

namespace {

using wine::Bytes;
using wine::kCaption;
using wine::Noise;
using wine::Text;
using wine::TitleFor;

// Window messages the tests send or post.
enum : unsigned {
  WM_GETDLGCODE = 0x0087,
  WM_KEYDOWN = 0x0100,
  WM_LBUTTONDOWN = 0x0201,
  MTR_SETRANGE = 0x0400,
  MTR_GETRANGE = 0x0401,
  MTR_SETPOS = 0x0402,
  MTR_GETPOS = 0x0403,
};
const long long kReturnKey = 0x0D;
const long long kLeftButton = 0x0001;
const uint32_t kButtonTypeMask = 0xF;
const uint32_t kDefaultPushButton = 0x1;
const uint32_t kPushButton = 0x0;
const long long kStaticCode = 0x100;

uint32_t Crc(const Bytes& bytes) { return (uint32_t)crc32(0L, bytes.data(), (uInt)bytes.size()); }

class MainDialogUnderWine : public wine::OnStubUnderTest {
 protected:
  // Writes the files under T:\src and zips them there, in this order.
  std::string MakeZip(const std::vector<std::pair<std::string, Bytes>>& files, bool store = false) {
    std::vector<std::string> names;
    for (const auto& f : files) {
      wine::WriteFile(Host("src/" + f.first), f.second);
      names.push_back(f.first);
    }
    std::string zip = Host("payload.zip");
    fs::remove(zip);
    wine::ZipFiles(Host("src"), zip, names, store);
    return zip;
  }

  // The usual payload: a text, a binary in a folder, an empty file.
  std::string PayloadZip() {
    return MakeZip({{"readme.txt", Text("first line\r\nsecond line\r\n")},
                    {"data/values.bin", Noise(70000, 7)},
                    {"data/empty.txt", Bytes()}});
  }

  Bytes Build(const std::string& zip, const std::vector<std::string>& options) {
    return wine::BuildImageOn(GetParam(), zip, options);
  }

  // Writes the image as T:\<name> and returns its Windows path.
  std::string Place(const Bytes& image, const std::string& name = "setup.exe") {
    wine::WriteFile(Host(name), image);
    return wine::DrivePath(name);
  }

  void ExpectSameFile(const std::string& out, const std::string& src) {
    ASSERT_TRUE(fs::exists(Host(out))) << out;
    EXPECT_EQ(wine::ReadFile(Host(out)), wine::ReadFile(Host(src))) << out;
  }

  void ExpectPayloadIn(const std::string& folder) {
    for (const char* name : {"readme.txt", "data/values.bin", "data/empty.txt"})
      ExpectSameFile(folder + "/" + name, std::string("src/") + name);
  }
};

TEST_P(MainDialogUnderWine, PromptNamesFilesOfUpTo24CharactersAndTheTitleAlways) {
  const struct {
    const char* file;
    const char* shown;
    const char* screenshot;
  } cases[] = {
      {"abcdefghijklmnopqrst.exe", "abcdefghijklmnopqrst.exe", "dialog-before-run"},
      {"abcdefghijklmnopqrstu.exe", "this self-extractor file", nullptr},
  };
  Bytes image = Build(PayloadZip(), {"--folder", "T:\\out"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    wine::DialogSession s({Place(image, c.file)});
    std::string dialog = s.WaitWindow(TitleFor(c.file));
    ASSERT_FALSE(dialog.empty());
    EXPECT_EQ(s.Text(dialog, IDC_PROMPT), std::string("To unzip all files in ") + c.shown +
                                              " to the specified folder press the Unzip button.");
    EXPECT_EQ(s.Text(dialog, IDC_FOLDER), "T:\\out");
    EXPECT_EQ(s.Text(dialog, IDC_STATUS), "");
    EXPECT_EQ(s.State(dialog, IDC_OVERWRITE).checked, 0);
    EXPECT_FALSE(s.State(dialog, IDC_METER).visible);
    EXPECT_FALSE(s.State(dialog, IDC_HIDDEN_CHECK).visible);
    wine::ControlState unzip = s.State(dialog, IDC_UNZIP);
    EXPECT_TRUE(unzip.enabled);
    EXPECT_EQ(unzip.style & kButtonTypeMask, kDefaultPushButton);
    if (c.screenshot) {
      wine::ScreenRect area = wine::WithFrame(s.ClientRect(dialog, 0));
      wine::Screenshot(c.screenshot, &area);
    }
    s.Click(dialog, IDC_CLOSE);
    EXPECT_EQ(s.WaitExit(), EXIT_STOPPED);  // closed without unzipping
  }
  EXPECT_FALSE(fs::exists(Host("out")));
}

TEST_P(MainDialogUnderWine, TitleOfItsOwn) {
  const struct {
    std::vector<std::string> options;
    const char* title;
  } cases[] = {
      {{"--title"}, "Setup"},
      {{"--title", "--caption", "Demo Setup"}, "Demo Setup"},
      {{"--caption", "Demo Setup"}, "Folvex Self-Extractor - setup.exe"},
  };
  std::string zip = PayloadZip();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--folder", "T:\\out"});
    wine::DialogSession s({Place(Build(zip, options))});
    std::string dialog = s.WaitWindow(c.title);
    ASSERT_FALSE(dialog.empty());
    s.Click(dialog, IDC_CLOSE);
    EXPECT_EQ(s.WaitExit(), EXIT_STOPPED);
  }
}

TEST_P(MainDialogUnderWine, DotIsTheSelfExtractorsOwnFolder) {
  std::string exe = Place(Build(PayloadZip(), {"--folder", "."}), "kit/setup.exe");
  wine::DialogSession s({exe});
  std::string dialog = s.WaitWindow(TitleFor("setup.exe"));
  ASSERT_FALSE(dialog.empty());
  EXPECT_EQ(s.Text(dialog, IDC_FOLDER), "T:\\kit");
  s.Click(dialog, IDC_CLOSE);
  EXPECT_EQ(s.WaitExit(), EXIT_STOPPED);
}

// After a completed run the dialog stays, Close is the default button, and
// Enter in the folder field closes the dialog instead of unzipping again.
TEST_P(MainDialogUnderWine, UnzipReportsSuccessAndLeavesCloseTheDefault) {
  wine::DialogSession s({Place(Build(PayloadZip(), {"--folder", "T:\\out"}))});
  std::string dialog = s.WaitWindow(TitleFor("setup.exe"));
  ASSERT_FALSE(dialog.empty());
  s.Click(dialog, IDC_UNZIP);
  wine::SeenBox done = s.WaitBox();
  EXPECT_EQ(done.caption, kCaption);
  EXPECT_EQ(done.text, "3 file(s) unzipped successfully");
  EXPECT_EQ(done.buttons, "ok");
  EXPECT_FALSE(done.icon);
  s.Answer(done, "ok");
  ExpectPayloadIn("out");

  wine::ControlState unzip = s.WaitState(dialog, IDC_UNZIP, wine::Enabled);
  wine::ControlState close = s.State(dialog, IDC_CLOSE);
  EXPECT_TRUE(unzip.enabled);
  EXPECT_EQ(unzip.style & kButtonTypeMask, kPushButton);
  EXPECT_EQ(close.style & kButtonTypeMask, kDefaultPushButton);
  EXPECT_EQ(s.Text(dialog, IDC_STATUS), "3 file(s) unzipped successfully");
  EXPECT_TRUE(s.State(dialog, IDC_STATUS).visible);
  EXPECT_FALSE(s.State(dialog, IDC_METER).visible);
  wine::ScreenRect area = wine::WithFrame(s.ClientRect(dialog, 0));
  wine::Screenshot("dialog-after-run", &area);

  fs::remove_all(Host("out"));
  s.Post(dialog, IDC_FOLDER, WM_KEYDOWN, kReturnKey, 1);
  EXPECT_EQ(s.WaitExit(), EXIT_COMPLETE);
  EXPECT_FALSE(fs::exists(Host("out")));
}

TEST_P(MainDialogUnderWine, ExistingFileWithOverwriteClearAsks) {
  const struct {
    const char* answer;
    const char* result;  // the success text, or none when the run stops
    bool replaced;
  } cases[] = {
      {"yes", "2 file(s) unzipped successfully", true},
      {"no", "1 file(s) unzipped successfully", false},
      {"cancel", nullptr, false},
  };
  std::string zip = MakeZip({{"readme.txt", Text("new text\r\n")}, {"values.bin", Noise(5000, 3)}});
  std::string exe = Place(Build(zip, {"--folder", "T:\\out"}));
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    fs::remove_all(Host("out"));
    wine::WriteFile(Host("out/readme.txt"), std::string("old text\r\n"));
    wine::DialogSession s({exe});
    std::string dialog = s.WaitWindow(TitleFor("setup.exe"));
    ASSERT_FALSE(dialog.empty());
    s.Click(dialog, IDC_UNZIP);
    wine::SeenBox question = s.WaitBox();
    EXPECT_EQ(question.caption, kCaption);
    EXPECT_EQ(question.text, "File T:\\out\\readme.txt already exists.  Overwrite file?");
    EXPECT_EQ(question.buttons, "yes,no,cancel");
    EXPECT_FALSE(question.icon);
    if (first) {
      // A small image waits for the meter's timer, which holds back while a
      // box is open: the meter stays hidden however long the question waits.
      EXPECT_FALSE(s.State(dialog, IDC_METER).visible);
      usleep(1200 * 1000);  // past the 500 ms of the timer
      EXPECT_FALSE(s.State(dialog, IDC_METER).visible);
      EXPECT_TRUE(s.State(dialog, IDC_STATUS).visible);
      first = false;
    }
    s.Answer(question, c.answer);
    if (c.result) {
      wine::SeenBox done = s.WaitBox();
      EXPECT_EQ(done.text, c.result);
      s.Answer(done, "ok");
      ExpectSameFile("out/values.bin", "src/values.bin");
      s.Click(dialog, IDC_CLOSE);
    } else {
      // Cancel stops the run: "Unzip Aborted", and the dialog ends.
      EXPECT_TRUE(s.WaitGone(dialog));
      EXPECT_FALSE(fs::exists(Host("out/values.bin")));
    }
    EXPECT_EQ(s.WaitExit(), c.result ? EXIT_COMPLETE : EXIT_STOPPED);
    EXPECT_EQ(wine::ReadFile(Host("out/readme.txt")),
              Text(c.replaced ? "new text\r\n" : "old text\r\n"));
  }
}

TEST_P(MainDialogUnderWine, EmptyFolderFieldIsRefused) {
  wine::DialogSession s({Place(Build(PayloadZip(), {"--folder", "T:\\out"}))});
  std::string dialog = s.WaitWindow(TitleFor("setup.exe"));
  ASSERT_FALSE(dialog.empty());
  s.Type(dialog, IDC_FOLDER, "");
  s.Click(dialog, IDC_UNZIP);
  wine::SeenBox refusal = s.WaitBox();
  EXPECT_EQ(refusal.caption, kCaption);
  EXPECT_EQ(refusal.text, "No folder specified.");
  EXPECT_EQ(refusal.buttons, "ok");
  EXPECT_TRUE(refusal.icon);
  s.Answer(refusal, "ok");
  // Still ready: Unzip enabled again, Close the default from now on.
  EXPECT_TRUE(s.WaitState(dialog, IDC_UNZIP, wine::Enabled).enabled);
  EXPECT_EQ(s.State(dialog, IDC_CLOSE).style & kButtonTypeMask, kDefaultPushButton);

  // A folder typed in then works.
  s.Type(dialog, IDC_FOLDER, "T:\\typed");
  s.Click(dialog, IDC_UNZIP);
  wine::SeenBox done = s.WaitBox();
  EXPECT_EQ(done.text, "3 file(s) unzipped successfully");
  s.Answer(done, "ok");
  ExpectPayloadIn("typed");
  s.Click(dialog, IDC_CLOSE);
  EXPECT_EQ(s.WaitExit(), EXIT_COMPLETE);
  EXPECT_FALSE(fs::exists(Host("out")));
}

TEST_P(MainDialogUnderWine, AutoModeClosesWithoutABox) {
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::vector<std::string> arguments;
    const char* folder;
  } cases[] = {
      {"-AUTO and a folder", {"--folder", "T:\\header"}, {"-AUTO", "T:\\auto out"}, "auto out"},
      {"the image's flag", {"--folder", "T:\\header", "--auto"}, {}, "header"},
  };
  std::string zip = PayloadZip();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> commandLine = {Place(Build(zip, c.options))};
    commandLine.insert(commandLine.end(), c.arguments.begin(), c.arguments.end());
    wine::DialogSession s(commandLine);
    // A box would hold the stub until answered; it ends by itself.
    EXPECT_EQ(s.WaitExit(60), EXIT_COMPLETE);
    ExpectPayloadIn(c.folder);
  }
}

// A click on the dialog during a run asks whether to abort. The click is
// posted right behind the answer to the overwrite question of the first
// entry, so it is found by the queue drain after the first written block.
TEST_P(MainDialogUnderWine, ClickDuringALongRunAsksWhetherToAbort) {
  const size_t bigSize = 3u << 20;
  std::string zip =
      MakeZip({{"big.bin", Noise(bigSize, 11)}, {"readme.txt", Text("after the big one\r\n")}});
  std::string exe = Place(Build(zip, {"--folder", "T:\\out"}));
  for (const char* answer : {"no", "yes"}) {
    SCOPED_TRACE(answer);
    bool keepsGoing = strcmp(answer, "no") == 0;
    fs::remove_all(Host("out"));
    wine::WriteFile(Host("out/big.bin"), std::string("old"));
    wine::DialogSession s({exe});
    std::string dialog = s.WaitWindow(TitleFor("setup.exe"));
    ASSERT_FALSE(dialog.empty());
    s.Click(dialog, IDC_UNZIP);
    wine::SeenBox question = s.WaitBox();
    EXPECT_EQ(question.text, "File T:\\out\\big.bin already exists.  Overwrite file?");
    // The end record lies beyond 512 KiB: the meter is there from the start.
    EXPECT_TRUE(s.State(dialog, IDC_METER).visible);
    EXPECT_FALSE(s.State(dialog, IDC_STATUS).visible);

    s.AnswerThenPost(question, "yes", dialog, 0, WM_LBUTTONDOWN, kLeftButton, 0x000A000A);
    wine::SeenBox abort = s.WaitBox();
    EXPECT_EQ(abort.caption, kCaption);
    EXPECT_EQ(abort.text, "Abort unzip operation?");
    EXPECT_EQ(abort.buttons, "yes,no");
    EXPECT_TRUE(abort.icon);
    if (keepsGoing) {
      // While the run waits here, the meter answers its messages: 16-bit
      // range and position, and the static control's dialog code.
      EXPECT_EQ(s.Send(dialog, IDC_METER, MTR_GETRANGE), 100);
      s.Send(dialog, IDC_METER, MTR_SETRANGE, 0x12345);
      EXPECT_EQ(s.Send(dialog, IDC_METER, MTR_GETRANGE), 0x2345);
      s.Send(dialog, IDC_METER, MTR_SETPOS, 0x10025);
      EXPECT_EQ(s.Send(dialog, IDC_METER, MTR_GETPOS), 0x25);
      EXPECT_EQ(s.Send(dialog, IDC_METER, WM_GETDLGCODE), kStaticCode);
      s.Send(dialog, IDC_METER, MTR_SETRANGE, 100);
      s.Send(dialog, IDC_METER, MTR_SETPOS, 37);

      // The filled part covers 37 % of the width: count the highlight
      // colour along the top row, above the text. The question moves below
      // the dialog, off the meter, for the picture.
      wine::ScreenRect frame = wine::WithFrame(s.ClientRect(dialog, 0));
      s.Move(abort.window, frame.left, frame.bottom + 8);
      wine::ScreenRect meter = s.ClientRect(dialog, IDC_METER);
      ASSERT_GT(meter.Width(), 50);
      wine::ScreenRect area = wine::Union(frame, wine::WithFrame(s.ClientRect(abort.window, 0)));
      wine::Screenshot("meter-during-run", &area);
      uint32_t highlight = 0, highlightText = 0;
      s.Colours(&highlight, &highlightText);
      ASSERT_NE(highlight, highlightText);
      wine::ScreenRect row = {meter.left, meter.top, meter.right, meter.top + 1};
      std::vector<uint8_t> pixels = wine::ScreenPixels(row);
      ASSERT_EQ(pixels.size(), (size_t)meter.Width() * 3);
      int filled = 0, other = 0;
      for (int x = 0; x < meter.Width(); x++) {
        uint32_t rgb = (uint32_t)pixels[3 * x] << 16 | pixels[3 * x + 1] << 8 | pixels[3 * x + 2];
        if (rgb == highlight) {
          filled++;
          EXPECT_EQ(other, 0) << "the filled part starts at the left edge";
        } else {
          EXPECT_EQ(rgb, highlightText) << "x " << x;
          other++;
        }
      }
      EXPECT_EQ(filled, meter.Width() * 37 / 100);
    }

    s.Answer(abort, answer);
    if (keepsGoing) {
      wine::SeenBox done = s.WaitBox(60);
      EXPECT_EQ(done.text, "2 file(s) unzipped successfully");
      s.Answer(done, "ok");
      ExpectSameFile("out/big.bin", "src/big.bin");
      ExpectSameFile("out/readme.txt", "src/readme.txt");
      s.Click(dialog, IDC_CLOSE);
    } else {
      // Yes stops the run at once ("Unzip Aborted", and the dialog ends);
      // the file it stopped inside is removed, so that nothing is left
      // looking complete.
      EXPECT_TRUE(s.WaitGone(dialog));
      EXPECT_FALSE(fs::exists(Host("out/big.bin")));
      EXPECT_FALSE(fs::exists(Host("out/readme.txt")));
    }
    EXPECT_EQ(s.WaitExit(), keepsGoing ? EXIT_COMPLETE : EXIT_STOPPED);
  }
}

TEST_P(MainDialogUnderWine, DamagedEntryShowsItsCrcErrorAndTheDialogEnds) {
  const std::string content = "A line of text that is stored, not compressed, in the archive.\r\n";
  std::string zip = MakeZip({{"note.txt", Text(content)}}, /*store=*/true);
  Bytes image = Build(zip, {"--folder", "T:\\out"});
  // The archive lies after the stub and its checksum: change a byte of the
  // entry's data and nothing but the entry's own CRC notices.
  auto at = std::search(image.begin(), image.end(), content.begin(), content.end());
  ASSERT_NE(at, image.end());
  at[2] ^= 0x20;
  Bytes damaged(at, at + (long)content.size());

  wine::DialogSession s({Place(image)});
  std::string dialog = s.WaitWindow(TitleFor("setup.exe"));
  ASSERT_FALSE(dialog.empty());
  s.Click(dialog, IDC_UNZIP);
  wine::SeenBox error = s.WaitBox();
  char expected[200];
  snprintf(expected, sizeof expected,
           "ZIP damaged: file T:\\out\\note.txt: Bad CRC %08x (should be %08x).  Possible cause: "
           "file transfer error.",
           Crc(damaged), Crc(Text(content)));
  EXPECT_EQ(error.caption, kCaption);
  EXPECT_EQ(error.text, expected);
  EXPECT_EQ(error.buttons, "ok");
  EXPECT_TRUE(error.icon);
  s.Answer(error, "ok");
  EXPECT_TRUE(s.WaitGone(dialog));
  EXPECT_EQ(s.WaitExit(), EXIT_DAMAGED);
  // The file that failed its check is removed.
  EXPECT_FALSE(fs::exists(Host("out/note.txt")));
}

SFX_ON_STUB64(MainDialogUnderWine);

}  // namespace
