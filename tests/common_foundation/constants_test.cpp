#include "Constants.h"

#include <gtest/gtest.h>

namespace {

TEST(ConstantsTest, ResultTextsAreIndexedByCode) {
  EXPECT_EQ(InstallResultText[0], L"\u5B89\u88C5\u6210\u529F");  // 安装成功
  EXPECT_EQ(InstallResultText[9], L"\u5347\u7EA7\u5931\u8D25");  // 升级失败
  EXPECT_EQ(UpdateResultText[0], L"\u66F4\u65B0\u6210\u529F");   // 更新成功
  EXPECT_EQ(UpdateResultText[3], L"\u66F4\u65B0\u6587\u4EF6\u89E3\u538B\u5931\u8D25");  // 更新文件解压失败
  EXPECT_EQ(sizeof InstallResultText / sizeof InstallResultText[0], 10u);
  EXPECT_EQ(sizeof UpdateResultText / sizeof UpdateResultText[0], 4u);
  for (const auto& text : InstallResultText) EXPECT_FALSE(text.empty());
}

TEST(ConstantsTest, PathsJoinAsTheirReadersExpect) {
  EXPECT_EQ(RegUninstallKey + RegProductKey,
            L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37}");
  EXPECT_EQ(DirCplusModule, L"resources/cplus-module/");
  EXPECT_EQ(FileSkinZip, L"skin\\skin.zip");
  EXPECT_EQ(FileSkinBackZip, L"skin\\skin_back.zip");
  EXPECT_EQ(ServiceHost, L"www.vantorix.com");
}

}  // namespace
