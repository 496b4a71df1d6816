// Windows: the owner and the access control list of the path and of every folder above it.
#include "kestrova/filesystem/privacy.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>


namespace kestrova::filesystem {

namespace fs = std::filesystem;

namespace {

constexpr DWORD kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | DELETE | WRITE_DAC | WRITE_OWNER |
                                FILE_DELETE_CHILD | GENERIC_WRITE | GENERIC_ALL;
// Above the path, others must not be able to remove or rename what the folder holds, nor take
// the folder over.
constexpr DWORD kReplaceRights = FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

struct LocalFreeDeleter {
    void operator()(void* p) const { ::LocalFree(p); }
};

// The current user, the system, the administrators and the installer service.
class TrustedSids {
public:
    TrustedSids() {
        HANDLE token = nullptr;
        if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            DWORD size = 0;
            ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
            user_.resize(size);
            if (!::GetTokenInformation(token, TokenUser, user_.data(), size, &size)) user_.clear();
            ::CloseHandle(token);
        }
        for (WELL_KNOWN_SID_TYPE type : {WinLocalSystemSid, WinBuiltinAdministratorsSid, WinCreatorOwnerSid}) {
            std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
            DWORD size = SECURITY_MAX_SID_SIZE;
            if (::CreateWellKnownSid(type, nullptr, sid.data(), &size)) well_known_.push_back(std::move(sid));
        }
        PSID installer = nullptr;
        if (::ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer)) {
            const DWORD size = ::GetLengthSid(installer);
            well_known_.emplace_back(static_cast<BYTE*>(installer), static_cast<BYTE*>(installer) + size);
            ::LocalFree(installer);
        }
    }

    bool trusted(PSID sid) const {
        if (!user_.empty() && ::EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid)) return true;
        for (const auto& known : well_known_) {
            if (::EqualSid(sid, const_cast<BYTE*>(known.data()))) return true;
        }
        return false;
    }

private:
    std::vector<BYTE> user_;
    std::vector<std::vector<BYTE>> well_known_;
};

bool onlyTrustedMayChange(const fs::path& path, DWORD rights, const TrustedSids& sids) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    std::unique_ptr<void, LocalFreeDeleter> holder(descriptor);
    if (!owner || !sids.trusted(owner)) return false;
    if (!dacl) return false;  // no list at all: everybody may do everything
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header))) return false;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        if ((ace->Mask & rights) && !sids.trusted(reinterpret_cast<PSID>(&ace->SidStart))) return false;
    }
    return true;
}

}  // namespace

bool isPrivateToUser(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (ec || !fs::exists(absolute, ec)) return false;
    if (absolute.has_parent_path() && absolute.filename().empty()) absolute = absolute.parent_path();
    const TrustedSids sids;
    if (!onlyTrustedMayChange(absolute, kChangeRights, sids)) return false;
    for (fs::path level = absolute.parent_path(); !level.empty(); level = level.parent_path()) {
        if (!onlyTrustedMayChange(level, kReplaceRights, sids)) return false;
        if (level == level.root_path()) break;
    }
    return true;
}

}  // namespace kestrova::filesystem
