// The thumbnail road's Windows calls against what Wine provides: COM set up and undone per
// call, the registry's default values, the shell item of a file (a missing file refused), and a
// GDI bitmap's pixels read top-down through GetObjectW and GetDIBits.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "kestrova/filesystem/shell_thumbnails.h"

namespace kestrova::filesystem {
// Declared outside the unnamed namespace so that it names the externally linked definition the
// tests call; inside, it would be a different function with internal linkage.
std::shared_ptr<ShellThumbnailApi> platformShellThumbnailApi();
}

namespace {

using kestrova::filesystem::ShellError;
using kestrova::filesystem::ShellThumbnailApi;

TEST(ShellThumbnailsOnWine, ComIsSetUpAndUndoneOnTheCallingThread) {
    const auto api = kestrova::filesystem::platformShellThumbnailApi();
    const long first = api->CoInitializeEx(COINIT_APARTMENTTHREADED);
    // Accepts S_OK (0) as well as S_FALSE (1), so a thread that already has an apartment passes; a
    // clash of threading models is negative and fails.
    EXPECT_GE(first, 0);
    EXPECT_EQ(api->CoInitializeEx(COINIT_APARTMENTTHREADED), 1) << "S_FALSE: the thread already has its apartment";
    // Two undo calls because S_FALSE counts as a success too, and COM stays up on the thread until
    // every successful set-up is matched.
    api->CoUninitialize();
    api->CoUninitialize();
}

TEST(ShellThumbnailsOnWine, RegistryDefaultsAndMissingKeys) {
    // A handler registered under HKEY_CLASSES_ROOT is read back through a path of subkeys.
    const wchar_t* key = L".larkspanprobe\\ShellEx\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}";
    HKEY made = nullptr;
    // Creates the missing parent keys along the path as well. They get no default value, which the
    // later look-up of the bare extension key relies on.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr, &made, nullptr), ERROR_SUCCESS);
    const std::wstring clsid = L"{11111111-2222-3333-4444-555555555555}";
    // A null value name writes the key's default value. The size is in bytes and includes the
    // terminator: 38 characters + 1, times 2, gives 78.
    RegSetValueExW(made, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                   static_cast<DWORD>((clsid.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(made);
    const auto api = kestrova::filesystem::platformShellThumbnailApi();
    EXPECT_EQ(api->classesRootDefault(".larkspanprobe\\ShellEx\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}"),
              std::optional<std::string>("{11111111-2222-3333-4444-555555555555}"));
    EXPECT_FALSE(api->classesRootDefault(".larkspanprobe").has_value()) << "a key without a default value";
    EXPECT_FALSE(api->classesRootDefault(".no-such-extension-here").has_value());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".larkspanprobe");
}

TEST(ShellThumbnailsOnWine, AShellItemForAFileAndNoneForAMissingOne) {
    const auto api = kestrova::filesystem::platformShellThumbnailApi();
    ASSERT_GE(api->CoInitializeEx(COINIT_APARTMENTTHREADED), 0);
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string file = std::string(folder) + "thumbnail_probe.txt";
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the shell is asked for it.
    std::ofstream(file) << "probe";
    const auto item = api->SHCreateItemFromParsingName(file);
    EXPECT_NE(item, 0u);
    // The item is a plain handle with no owner object, so it is released by hand, and before COM
    // is undone below.
    api->Release(item);
    try {
        api->SHCreateItemFromParsingName(std::string(folder) + "no_such_file.txt");
        ADD_FAILURE() << "a missing file gives no shell item";
    } catch (const ShellError& error) {
        EXPECT_LT(error.hresult(), 0);
    }
    std::remove(file.c_str());
    api->CoUninitialize();
}

TEST(ShellThumbnailsOnWine, ABitmapsPixelsAreReadTopDown) {
    const auto api = kestrova::filesystem::platformShellThumbnailApi();
    // A 3 × 2 bitmap stored bottom-up: the first row in memory is the image's bottom row.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 3;
    // A positive height makes the rows bottom-up. At 32 bits a row takes 3 * 4 = 12 bytes, without
    // padding.
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    auto* pixels = static_cast<unsigned char*>(bits);
    for (int i = 0; i < 6; ++i) pixels[i * 4] = static_cast<unsigned char>(i < 3 ? 1 : 2);  // blue: 1 bottom, 2 top
    const auto handle = reinterpret_cast<ShellThumbnailApi::Handle>(bitmap);
    ShellThumbnailApi::BitmapSize size;
    ASSERT_GT(api->GetObjectW(handle, size), 0);
    EXPECT_EQ(size.width, 3);
    EXPECT_EQ(size.height, 2);
    unsigned char out[24] = {};
    const auto dc = api->GetDC();
    // The negative height asks for top-down rows, so the source's second row lands at out[0] and
    // its first at out[12].
    EXPECT_EQ(api->GetDIBits(dc, handle, 0, 2, out, 3, -2), 2);
    api->ReleaseDC(dc);
    EXPECT_EQ(out[0], 2) << "the top row first";
    EXPECT_EQ(out[12], 1);
    api->DeleteObject(handle);
}

}  // namespace
