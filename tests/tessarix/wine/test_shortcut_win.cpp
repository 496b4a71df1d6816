// The Startup folder's shortcut as Wine's shell link object writes and reads it: the target,
// the working folder and the icon; a shortcut already there keeps its other settings.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <stdexcept>
#include <string>

#include "tabulo/utils_odoo_conn/shortcut.h"

namespace {

// The index starts at -1, so a link whose icon was never read differs from one that answers icon
// 0.
struct ReadBack {
    std::wstring target, folder, icon, arguments;
    int iconIndex = -1;
};

// What the shortcut at `link` holds, read through a link object of its own.
ReadBack readShortcut(const std::wstring& link) {
    ReadBack out;
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* shellLink = nullptr;
    IPersistFile* file = nullptr;
    // The chain stops at the first failure, so no step uses a pointer that an earlier one did not
    // deliver, and the getters run only on a loaded link.
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shellLink))) &&
        SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
        // One buffer serves all four getters; each result is copied into its string before the
        // next call overwrites it.
        wchar_t text[MAX_PATH]{};
        if (SUCCEEDED(shellLink->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH))) out.target = text;
        if (SUCCEEDED(shellLink->GetWorkingDirectory(text, MAX_PATH))) out.folder = text;
        if (SUCCEEDED(shellLink->GetIconLocation(text, MAX_PATH, &out.iconIndex))) out.icon = text;
        if (SUCCEEDED(shellLink->GetArguments(text, MAX_PATH))) out.arguments = text;
    }
    if (file) file->Release();
    if (shellLink) shellLink->Release();
    // Both interfaces are released before this. A failed set-up must not be undone, as that would
    // take away a count held by someone else on the thread.
    if (SUCCEEDED(init)) CoUninitialize();
    return out;
}

std::wstring tempFolder() {
    wchar_t folder[MAX_PATH]{};
    GetTempPathW(MAX_PATH, folder);
    return folder;
}

// Cuts each wide character to one char, so text survives only if it is ASCII; the temporary
// folder's path has to be so too.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

void touch(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

TEST(ShortcutOnWine, TheShortcutCarriesTargetFolderAndIcon) {
    const std::wstring folder = tempFolder();
    const std::wstring target = folder + L"larkspan.exe";
    const std::wstring link = folder + L"larkspan.lnk";
    touch(target);
    // A link left by an earlier run would be updated instead of created. The result is ignored
    // because having no such file is the normal case.
    DeleteFileW(link.c_str());
    tabulo::utils_odoo_conn::detail::saveShortcut(narrow(link), narrow(target), narrow(folder), narrow(target));
    ReadBack shortcut = readShortcut(link);
    EXPECT_EQ(narrow(shortcut.target), narrow(target));
    EXPECT_EQ(narrow(shortcut.folder), narrow(folder));
    EXPECT_EQ(narrow(shortcut.icon), narrow(target)) << "the shortcut shows the program's own icon";
    EXPECT_EQ(shortcut.iconIndex, 0);

    // Written again over a shortcut that carries arguments: the three settings change, the
    // arguments stay.
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IShellLinkW* shellLink = nullptr;
        IPersistFile* file = nullptr;
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                               reinterpret_cast<void**>(&shellLink))));
        ASSERT_TRUE(SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
        // Loading first fills the link object with the target, folder and icon already saved, so
        // the Save below adds the arguments without losing them.
        ASSERT_TRUE(SUCCEEDED(file->Load(link.c_str(), STGM_READWRITE)));
        shellLink->SetArguments(L"--open");
        ASSERT_TRUE(SUCCEEDED(file->Save(link.c_str(), TRUE)));
        file->Release();
        shellLink->Release();
        CoUninitialize();
    }
    // A second target makes the update visible: had the old link been left alone, target and icon
    // would still name larkspan.exe. The working folder is passed unchanged.
    const std::wstring moved = folder + L"moved.exe";
    touch(moved);
    tabulo::utils_odoo_conn::detail::saveShortcut(narrow(link), narrow(moved), narrow(folder), narrow(moved));
    shortcut = readShortcut(link);
    EXPECT_EQ(narrow(shortcut.target), narrow(moved));
    EXPECT_EQ(narrow(shortcut.icon), narrow(moved));
    EXPECT_EQ(narrow(shortcut.arguments), "--open");
    DeleteFileW(link.c_str());
    DeleteFileW(target.c_str());
    DeleteFileW(moved.c_str());
}

TEST(ShortcutOnWine, AFolderThatCannotHoldTheShortcutIsNamed) {
    const std::wstring link = tempFolder() + L"no such folder\\larkspan.lnk";
    try {
        tabulo::utils_odoo_conn::detail::saveShortcut(narrow(link), "C:\\larkspan.exe", "C:\\", "C:\\larkspan.exe");
        // Reached only when nothing was thrown. The check in the handler wants the message to name
        // the step that failed, so an error from an earlier step does not pass.
        ADD_FAILURE() << "saved into a folder that does not exist";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("IPersistFile::Save failed"), std::string::npos) << error.what();
    }
}

}  // namespace
