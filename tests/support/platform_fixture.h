// The fixture of the platform emulation's own tests: a fresh emulation with
// drive C: on a new host folder, and helpers on that folder's files.
#ifndef SFX_TESTS_SUPPORT_PLATFORM_FIXTURE_H
#define SFX_TESTS_SUPPORT_PLATFORM_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/native/native_control.h"
#include "support/fixture.h"

class PlatformFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    native::Reset();
    drive_ = std::make_unique<fixture::TempDrive>('C');
    root_ = drive_->host();
  }
  void TearDown() override {
    native::Reset();
    drive_.reset();
  }

  std::string Host(const std::string& relative) const { return drive_->HostPath(relative); }
  void MakeFolder(const std::string& relative);
  void MakeFile(const std::string& relative, const std::string& content = "x");
  std::string ReadHost(const std::string& relative) const;
  bool HostExists(const std::string& relative) const;

  std::unique_ptr<fixture::TempDrive> drive_;
  std::string root_;  // host folder of C:
};

#endif
