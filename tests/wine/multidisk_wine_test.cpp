// Multi-disk sets under Wine: a set built with mksfx --span, started from
// A:\ in auto mode, each disk put into drive A: when the stub asks for it,
// the way a user changes floppies; wrong disks, missing labels and Abort.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/exit_code.h"
#include "support/process.h"
#include "wine/dialog_session.h"
#include "wine/disk_drive.h"
#include "wine/wine_harness.h"

namespace fs = std::filesystem;

namespace {

using wine::Bytes;

// What a program printed, and how it ended.
struct Output {
  int status = -1;
  std::string text;
};

Output RunCapturing(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& word : argv) command += " " + proc::ShellQuote(word);
  // A program that never ends is ended at the deadline with what it started.
  proc::ShellResult result = proc::Shell(command, 300);
  Output out;
  out.status = result.status;
  out.text = result.output;
  return out;
}

std::string Label(int disk) {
  char label[16];
  snprintf(label, sizeof label, "PKBACK# %03d", disk);
  return label;
}

class MultiDiskUnderWine : public wine::OnStubUnderTest {
 protected:
  void SetUp() override {
    wine::OnStubUnderTest::SetUp();
    if (IsSkipped()) return;
    diskDrive_ = std::make_unique<wine::DiskDrive>('a');
    files_ = {{"big.bin", wine::Noise(300000, 5)},
              {"docs/readme.txt", wine::Prose(80000, 6)},
              {"docs/empty.txt", Bytes()},
              {"last.txt", wine::Prose(270, 7)}};
    for (const auto& [name, data] : files_) wine::WriteFile(Host("src/" + name), data);
    zip_ = Host("payload.zip");
    wine::ZipFiles(Host("src"), zip_, {"big.bin", "docs/readme.txt", "docs/empty.txt", "last.txt"});
  }

  std::string Disk(int disk) const { return Host("set/disk" + std::to_string(disk)); }

  // Builds the set in T:\set and labels every disk; returns the number of
  // the disk that holds the first central header, the last one the stub
  // asks for.
  int BuildSet(const std::vector<std::string>& options) {
    std::string mksfx = wine::BinPath("mksfx");
    std::string output = Host("set/setup.exe");
    fs::create_directories(Host("set"));
    std::vector<std::string> argv = {mksfx, "--stub", wine::BinPath(GetParam().stubFile), "--span",
                                     "120k"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-o", output, zip_});
    Output built = RunCapturing(argv);
    EXPECT_EQ(built.status, 0) << built.text;
    for (int disk = 1; fs::exists(Disk(disk)); disk++) wine::LabelDisk(Disk(disk), Label(disk));
    Output list = RunCapturing({mksfx, "--list", output});
    size_t at = list.text.find("central directory on disk ");
    EXPECT_NE(at, std::string::npos) << list.text;
    return at == std::string::npos ? 0 : atoi(list.text.c_str() + at + 26);
  }

  void Insert(int disk) { diskDrive_->Insert(Disk(disk)); }

  // A copy of a disk under another label ("" for none), as a second floppy.
  std::string Relabelled(int disk, const std::string& label) {
    std::string copy = Host("set/relabelled" + std::to_string(disk));
    fs::remove_all(copy);
    fs::copy(Disk(disk), copy, fs::copy_options::recursive);
    wine::LabelDisk(copy, label);
    return copy;
  }

  std::vector<std::string> Started() { return {"A:\\setup.exe", "-AUTO", "T:\\out"}; }

  void ExpectInsertPrompt(const wine::SeenBox& box, int disk) {
    EXPECT_EQ(box.caption, wine::kCaption);
    EXPECT_EQ(box.text, "Please insert disk " + std::to_string(disk) + " in drive A:.");
    EXPECT_EQ(box.buttons, "ok,cancel");
    EXPECT_FALSE(box.icon);
  }

  // Answers the prompt for each disk from `first` to `last` by inserting it,
  // then expects the run to complete with every file extracted.
  void InsertEachDiskAndFinish(wine::DialogSession& s, int first, int last) {
    for (int disk = first; disk <= last; disk++) {
      wine::SeenBox box = s.WaitBox(60);
      ExpectInsertPrompt(box, disk);
      Insert(disk);
      s.Answer(box, "ok");
    }
    EXPECT_EQ(s.WaitExit(60), EXIT_COMPLETE);
    ExpectAllExtracted();
  }

  void ExpectAllExtracted() {
    for (const auto& [name, data] : files_) {
      ASSERT_TRUE(fs::exists(Host("out/" + name))) << name;
      EXPECT_TRUE(wine::ReadFile(Host("out/" + name)) == data) << name;
    }
  }

  std::unique_ptr<wine::DiskDrive> diskDrive_;
  std::map<std::string, Bytes> files_;
  std::string zip_;
};

// Each piece is checked against the image's piece table when its disk
// comes in; disk 1 signed as a publisher signs an image reads as far as its
// share of the archive, and the run goes on at disk 2.
TEST_P(MultiDiskUnderWine, ExtractsTheWholeSetDiskByDisk) {
  bool canSign =
      RunCapturing({"sh", "-c", "command -v openssl && command -v osslsigncode"}).status == 0;
  struct Case {
    const char* what;
    bool exe;
    bool signDisk1;
  };
  const Case cases[] = {{".EXE pieces", true, false},
                        {".ZIP pieces", false, false},
                        {".EXE pieces, disk 1 signed", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Host("set"));
    fs::remove_all(Host("out"));
    int last =
        BuildSet(c.exe ? std::vector<std::string>{} : std::vector<std::string>{"--parts", "zip"});
    ASSERT_GE(last, 3);
    if (c.signDisk1) {
      ASSERT_TRUE(canSign) << "openssl or osslsigncode is missing";
      std::string image = Disk(1) + "/setup.EXE", key = Host("key.pem"), cert = Host("cert.pem");
      ASSERT_EQ(RunCapturing({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                              key, "-out", cert, "-days", "2", "-subj", "/CN=folvex-test"})
                    .status,
                0);
      Output signing = RunCapturing({"osslsigncode", "sign", "-certs", cert, "-key", key, "-in",
                                     image, "-out", Host("signed.EXE")});
      ASSERT_EQ(signing.status, 0) << signing.text;
      fs::rename(Host("signed.EXE"), image);
    }
    Insert(1);
    wine::DialogSession s(Started());
    InsertEachDiskAndFinish(s, 2, last);
  }
}

// The wrong disk is asked for again; a disk without a label shows message
// 4, where Retry reads the label again and Abort ends the run: the dialog
// ends without another box, and what lies on the later disks stays
// unextracted.
TEST_P(MultiDiskUnderWine, WrongDiskMissingLabelRetryAndAbort) {
  int last = BuildSet({});
  ASSERT_GE(last, 3);
  const std::string noLabel =
      "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number "
      "2.";
  for (bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "Retry" : "Abort");
    fs::remove_all(Host("out"));
    Insert(1);
    wine::DialogSession s(Started());
    wine::SeenBox insert = s.WaitBox(60);
    ExpectInsertPrompt(insert, 2);
    Insert(3);
    s.Answer(insert, "ok");
    wine::SeenBox again = s.WaitBox(60);
    ExpectInsertPrompt(again, 2);
    diskDrive_->Insert(Relabelled(2, retry ? "" : "DATA"));
    s.Answer(again, "ok");
    wine::SeenBox wrong = s.WaitBox(60);
    EXPECT_EQ(wrong.text, noLabel);
    EXPECT_EQ(wrong.buttons, "abort,retry,ignore");
    EXPECT_TRUE(wrong.icon);
    if (retry) {
      Insert(2);
      s.Answer(wrong, "retry");
      InsertEachDiskAndFinish(s, 3, last);
    } else {
      s.Answer(wrong, "abort");
      EXPECT_EQ(s.WaitExit(60), EXIT_STOPPED);
      EXPECT_FALSE(fs::exists(Host("out/last.txt")));
    }
  }
}

SFX_ON_STUB64(MultiDiskUnderWine);

}  // namespace
