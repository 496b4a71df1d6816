#pragma once
// Solid Edge's type-library values and the small tables the integration compares against.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestro_cad_solidedge::constant {

// Document types (a document's Type).
inline constexpr int igPartDocument = 1;
inline constexpr int igDraftDocument = 2;
inline constexpr int igAssemblyDocument = 3;
inline constexpr int igSheetMetalDocument = 4;
inline constexpr int igUnknownDocument = 5;
inline constexpr int igWeldmentDocument = 6;
inline constexpr int igWeldmentAssemblyDocument = 7;
inline constexpr int igSyncPartDocument = 8;
inline constexpr int igSyncSheetMetalDocument = 9;
inline constexpr int igSyncAssemblyDocument = 10;
inline constexpr int igAssemblyViewerDocument = 11;
extern const std::vector<int> enumTypeDocs;

// Statuses: of documents, then of occurrences.
inline constexpr int igStatusAvailable = 0;
inline constexpr int igStatusInWork = 1;
inline constexpr int igStatusInReview = 2;
inline constexpr int igStatusReleased = 3;
inline constexpr int igStatusBaselined = 4;
inline constexpr int igStatusObsolete = 5;
inline constexpr int igStatusUnknown = 6;
inline constexpr int igStatusWellDefined = 1;
inline constexpr int igStatusFixed = 2;
inline constexpr int igStatusUnderDefined = 4;
inline constexpr int igStatusOverDefined = 32776;
inline constexpr int igStatusNotConsistent = 32784;
inline constexpr int igStatusNotChanged = 32800;
inline constexpr int igStatusNonAlgebraic = 32832;
inline constexpr int igStatusOccUnknown = 32896;

// Object types (signed 32-bit).
inline constexpr int igPart = -1879909117;
inline constexpr int igSubAssembly = -1879909116;
inline constexpr int igFamilyMember = 640059719;
inline constexpr int igGroup = -637360432;
inline constexpr int igSymbol2d = 1906059870;
inline constexpr int igReference = -768828720;
inline constexpr int seConfiguration = 2079619202;
inline constexpr int seAssemblyGroup = 676108639;
inline constexpr int seVirtualComponent = 1890705030;
inline constexpr int seVirtualComponentOccurrence = -1170758697;
inline constexpr int seOccurrences = -825730197;
// The Type of a user variable, as against a dimension.
inline constexpr int IG_VARIABLE = 1984425411;

inline constexpr int igFitSheet = 4;

// Property value type codes.
extern const std::map<std::string, int> propTypes;
// Value kinds to the propTypes names of each kind.
extern const std::map<std::string, std::vector<std::string>> dataTypes;
// The Summary Information set's properties: display name to key.
extern const std::vector<std::pair<std::string, std::string>> SUMMARY_INFO_PROPS;

// Environments, aligned by position.
extern const std::vector<std::string> envTypes;
extern const std::vector<std::string> envIDs;
extern const std::vector<int> envToDocs;
extern const std::map<std::string, std::string> env2cat;
extern const std::map<std::string, std::string> cat2env;
extern const std::map<std::string, int> env2doc;

// The rows of the entity-type table in their stored order: the Type value (none where it is
// what Solid Edge's constant type library gives the enumerator of that name), the enumerator
// name and a description.
struct EntityRow {
    std::optional<long long> key;
    const char* name;
    const char* description;
};
const std::vector<EntityRow>& entityRows();
using EntityTable = std::map<long long, std::pair<std::string, std::string>>;
// The entity-type table: a Type value to (enumerator name, description). Most of its keys are
// the values Solid Edge's own constant type library gives its enumerators, which the running
// Solid Edge tells and this module cannot know beforehand: the table is made from `library`
// (enumerator name -> value); a row whose value it does not give is left out.
EntityTable entity_type(const std::map<std::string, std::int64_t>& library);

}  // namespace kestro_cad_solidedge::constant
