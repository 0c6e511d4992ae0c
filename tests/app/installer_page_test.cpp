// The moves the installer window may make between its pages.
#include "app/installer_page.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace kvr {
namespace {

TEST(InstallerPageTest, OnlyTheMovesOfThePageFlowAreAllowed) {
  using enum InstallerPage;
  const std::set<std::pair<InstallerPage, InstallerPage>> allowed = {
      {kMain, kMain},           {kMain, kInstallOption},     {kMain, kRecom},
      {kMain, kDownload},       {kInstallOption, kMain},     {kInstallOption, kInstallOption},
      {kInstallOption, kRecom}, {kInstallOption, kDownload}, {kRecom, kRecom},
      {kRecom, kDownload},      {kDownload, kFinished},      {kFinished, kDownload},
  };
  for (InstallerPage from : {kMain, kInstallOption, kRecom, kDownload, kFinished}) {
    for (InstallerPage to : {kMain, kInstallOption, kRecom, kDownload, kFinished}) {
      EXPECT_EQ(isPageMove(from, to), allowed.contains({from, to}))
          << pageName(from) << " -> " << pageName(to);
    }
  }
}

}  // namespace
}  // namespace kvr
