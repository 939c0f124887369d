#include <windows.h>

#include <gtest/gtest.h>

#include <string>

// This program carries the resource script of the real one: the icon and
// the manifest must be there as Windows looks them up.
namespace {

std::string resourceBytes(LPCSTR name, LPCSTR type)
{
    const HRSRC found = ::FindResourceA(nullptr, name, type);
    if (found == nullptr)
        return {};
    const HGLOBAL loaded = ::LoadResource(nullptr, found);
    const auto* data = static_cast<const char*>(::LockResource(loaded));
    return data == nullptr ? std::string() : std::string(data, ::SizeofResource(nullptr, found));
}

TEST(Resources, MainIconLoads)
{
    EXPECT_NE(::FindResourceA(nullptr, "MAINICON", RT_GROUP_ICON), nullptr);
    EXPECT_NE(::LoadIconA(::GetModuleHandleA(nullptr), "MAINICON"), nullptr);
}

TEST(Resources, ManifestAsksForCommonControlsSix)
{
    const std::string manifest = resourceBytes(MAKEINTRESOURCEA(1), RT_MANIFEST);
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
}

// Where the system allows it, paths past MAX_PATH without the "\\?\" form.
TEST(Resources, ManifestDeclaresLongPathAwareness)
{
    const std::string manifest = resourceBytes(MAKEINTRESOURCEA(1), RT_MANIFEST);
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
                            "</longPathAware>"),
              std::string::npos);
    EXPECT_NE(manifest.find("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">"), std::string::npos);
}

} // namespace
