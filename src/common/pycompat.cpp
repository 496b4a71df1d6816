/*
 * Gives Python's results for repr and str, JSON writing and reading, rounding, float parsing,
 * truth tests and lenient Base64, working on UTF-8 text and Value trees. One decoder walks the
 * text and maps an invalid byte to a code of its own, and the writers, the float parser and the
 * reader's error positions build on it. Doubles are written from their shortest round-trip digits
 * and read through one parser that settles values out of range. Writers append to a string and
 * recurse through the tree; the JSON reader recurses too, collecting children in a shared builder
 * until their bracket closes. Besides constant tables there is no state between calls.
 */
#include "common/pycompat.h"
#include "common/pycompat_append.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/utf8.h"
#include "common/value_builder.h"

namespace common::pycompat {

namespace {

// ---------------------------------------------------------------------------------------
// Unicode tables of Python 3.11 (Unicode 14.0).

// Code points from U+0080 up that str.isprintable() calls non-printable (categories Cc, Cf,
// Cs, Co, Cn, Zl, Zp and Zs), as closed ranges. Made with:
//   [c for c in range(0x80, 0x110000) if not chr(c).isprintable()], folded into ranges.
struct Range {
    // Both ends belong to the range; a single code point has first equal to last.
    char32_t first;
    char32_t last;
};
// Must stay sorted and free of overlaps, since isPrintable() searches it by halving and looks at
// one range only.
constexpr Range kNonPrintable[] = {
    {0x80, 0xa0}, {0xad, 0xad}, {0x378, 0x379}, {0x380, 0x383}, {0x38b, 0x38b}, {0x38d, 0x38d},
    {0x3a2, 0x3a2}, {0x530, 0x530}, {0x557, 0x558}, {0x58b, 0x58c}, {0x590, 0x590}, {0x5c8, 0x5cf},
    {0x5eb, 0x5ee}, {0x5f5, 0x605}, {0x61c, 0x61c}, {0x6dd, 0x6dd}, {0x70e, 0x70f}, {0x74b, 0x74c},
    {0x7b2, 0x7bf}, {0x7fb, 0x7fc}, {0x82e, 0x82f}, {0x83f, 0x83f}, {0x85c, 0x85d}, {0x85f, 0x85f},
    {0x86b, 0x86f}, {0x88f, 0x897}, {0x8e2, 0x8e2}, {0x984, 0x984}, {0x98d, 0x98e}, {0x991, 0x992},
    {0x9a9, 0x9a9}, {0x9b1, 0x9b1}, {0x9b3, 0x9b5}, {0x9ba, 0x9bb}, {0x9c5, 0x9c6}, {0x9c9, 0x9ca},
    {0x9cf, 0x9d6}, {0x9d8, 0x9db}, {0x9de, 0x9de}, {0x9e4, 0x9e5}, {0x9ff, 0xa00}, {0xa04, 0xa04},
    {0xa0b, 0xa0e}, {0xa11, 0xa12}, {0xa29, 0xa29}, {0xa31, 0xa31}, {0xa34, 0xa34}, {0xa37, 0xa37},
    {0xa3a, 0xa3b}, {0xa3d, 0xa3d}, {0xa43, 0xa46}, {0xa49, 0xa4a}, {0xa4e, 0xa50}, {0xa52, 0xa58},
    {0xa5d, 0xa5d}, {0xa5f, 0xa65}, {0xa77, 0xa80}, {0xa84, 0xa84}, {0xa8e, 0xa8e}, {0xa92, 0xa92},
    {0xaa9, 0xaa9}, {0xab1, 0xab1}, {0xab4, 0xab4}, {0xaba, 0xabb}, {0xac6, 0xac6}, {0xaca, 0xaca},
    {0xace, 0xacf}, {0xad1, 0xadf}, {0xae4, 0xae5}, {0xaf2, 0xaf8}, {0xb00, 0xb00}, {0xb04, 0xb04},
    {0xb0d, 0xb0e}, {0xb11, 0xb12}, {0xb29, 0xb29}, {0xb31, 0xb31}, {0xb34, 0xb34}, {0xb3a, 0xb3b},
    {0xb45, 0xb46}, {0xb49, 0xb4a}, {0xb4e, 0xb54}, {0xb58, 0xb5b}, {0xb5e, 0xb5e}, {0xb64, 0xb65},
    {0xb78, 0xb81}, {0xb84, 0xb84}, {0xb8b, 0xb8d}, {0xb91, 0xb91}, {0xb96, 0xb98}, {0xb9b, 0xb9b},
    {0xb9d, 0xb9d}, {0xba0, 0xba2}, {0xba5, 0xba7}, {0xbab, 0xbad}, {0xbba, 0xbbd}, {0xbc3, 0xbc5},
    {0xbc9, 0xbc9}, {0xbce, 0xbcf}, {0xbd1, 0xbd6}, {0xbd8, 0xbe5}, {0xbfb, 0xbff}, {0xc0d, 0xc0d},
    {0xc11, 0xc11}, {0xc29, 0xc29}, {0xc3a, 0xc3b}, {0xc45, 0xc45}, {0xc49, 0xc49}, {0xc4e, 0xc54},
    {0xc57, 0xc57}, {0xc5b, 0xc5c}, {0xc5e, 0xc5f}, {0xc64, 0xc65}, {0xc70, 0xc76}, {0xc8d, 0xc8d},
    {0xc91, 0xc91}, {0xca9, 0xca9}, {0xcb4, 0xcb4}, {0xcba, 0xcbb}, {0xcc5, 0xcc5}, {0xcc9, 0xcc9},
    {0xcce, 0xcd4}, {0xcd7, 0xcdc}, {0xcdf, 0xcdf}, {0xce4, 0xce5}, {0xcf0, 0xcf0}, {0xcf3, 0xcff},
    {0xd0d, 0xd0d}, {0xd11, 0xd11}, {0xd45, 0xd45}, {0xd49, 0xd49}, {0xd50, 0xd53}, {0xd64, 0xd65},
    {0xd80, 0xd80}, {0xd84, 0xd84}, {0xd97, 0xd99}, {0xdb2, 0xdb2}, {0xdbc, 0xdbc}, {0xdbe, 0xdbf},
    {0xdc7, 0xdc9}, {0xdcb, 0xdce}, {0xdd5, 0xdd5}, {0xdd7, 0xdd7}, {0xde0, 0xde5}, {0xdf0, 0xdf1},
    {0xdf5, 0xe00}, {0xe3b, 0xe3e}, {0xe5c, 0xe80}, {0xe83, 0xe83}, {0xe85, 0xe85}, {0xe8b, 0xe8b},
    {0xea4, 0xea4}, {0xea6, 0xea6}, {0xebe, 0xebf}, {0xec5, 0xec5}, {0xec7, 0xec7}, {0xece, 0xecf},
    {0xeda, 0xedb}, {0xee0, 0xeff}, {0xf48, 0xf48}, {0xf6d, 0xf70}, {0xf98, 0xf98}, {0xfbd, 0xfbd},
    {0xfcd, 0xfcd}, {0xfdb, 0xfff}, {0x10c6, 0x10c6}, {0x10c8, 0x10cc}, {0x10ce, 0x10cf},
    {0x1249, 0x1249}, {0x124e, 0x124f}, {0x1257, 0x1257}, {0x1259, 0x1259}, {0x125e, 0x125f},
    {0x1289, 0x1289}, {0x128e, 0x128f}, {0x12b1, 0x12b1}, {0x12b6, 0x12b7}, {0x12bf, 0x12bf},
    {0x12c1, 0x12c1}, {0x12c6, 0x12c7}, {0x12d7, 0x12d7}, {0x1311, 0x1311}, {0x1316, 0x1317},
    {0x135b, 0x135c}, {0x137d, 0x137f}, {0x139a, 0x139f}, {0x13f6, 0x13f7}, {0x13fe, 0x13ff},
    {0x1680, 0x1680}, {0x169d, 0x169f}, {0x16f9, 0x16ff}, {0x1716, 0x171e}, {0x1737, 0x173f},
    {0x1754, 0x175f}, {0x176d, 0x176d}, {0x1771, 0x1771}, {0x1774, 0x177f}, {0x17de, 0x17df},
    {0x17ea, 0x17ef}, {0x17fa, 0x17ff}, {0x180e, 0x180e}, {0x181a, 0x181f}, {0x1879, 0x187f},
    {0x18ab, 0x18af}, {0x18f6, 0x18ff}, {0x191f, 0x191f}, {0x192c, 0x192f}, {0x193c, 0x193f},
    {0x1941, 0x1943}, {0x196e, 0x196f}, {0x1975, 0x197f}, {0x19ac, 0x19af}, {0x19ca, 0x19cf},
    {0x19db, 0x19dd}, {0x1a1c, 0x1a1d}, {0x1a5f, 0x1a5f}, {0x1a7d, 0x1a7e}, {0x1a8a, 0x1a8f},
    {0x1a9a, 0x1a9f}, {0x1aae, 0x1aaf}, {0x1acf, 0x1aff}, {0x1b4d, 0x1b4f}, {0x1b7f, 0x1b7f},
    {0x1bf4, 0x1bfb}, {0x1c38, 0x1c3a}, {0x1c4a, 0x1c4c}, {0x1c89, 0x1c8f}, {0x1cbb, 0x1cbc},
    {0x1cc8, 0x1ccf}, {0x1cfb, 0x1cff}, {0x1f16, 0x1f17}, {0x1f1e, 0x1f1f}, {0x1f46, 0x1f47},
    {0x1f4e, 0x1f4f}, {0x1f58, 0x1f58}, {0x1f5a, 0x1f5a}, {0x1f5c, 0x1f5c}, {0x1f5e, 0x1f5e},
    {0x1f7e, 0x1f7f}, {0x1fb5, 0x1fb5}, {0x1fc5, 0x1fc5}, {0x1fd4, 0x1fd5}, {0x1fdc, 0x1fdc},
    {0x1ff0, 0x1ff1}, {0x1ff5, 0x1ff5}, {0x1fff, 0x200f}, {0x2028, 0x202f}, {0x205f, 0x206f},
    {0x2072, 0x2073}, {0x208f, 0x208f}, {0x209d, 0x209f}, {0x20c1, 0x20cf}, {0x20f1, 0x20ff},
    {0x218c, 0x218f}, {0x2427, 0x243f}, {0x244b, 0x245f}, {0x2b74, 0x2b75}, {0x2b96, 0x2b96},
    {0x2cf4, 0x2cf8}, {0x2d26, 0x2d26}, {0x2d28, 0x2d2c}, {0x2d2e, 0x2d2f}, {0x2d68, 0x2d6e},
    {0x2d71, 0x2d7e}, {0x2d97, 0x2d9f}, {0x2da7, 0x2da7}, {0x2daf, 0x2daf}, {0x2db7, 0x2db7},
    {0x2dbf, 0x2dbf}, {0x2dc7, 0x2dc7}, {0x2dcf, 0x2dcf}, {0x2dd7, 0x2dd7}, {0x2ddf, 0x2ddf},
    {0x2e5e, 0x2e7f}, {0x2e9a, 0x2e9a}, {0x2ef4, 0x2eff}, {0x2fd6, 0x2fef}, {0x2ffc, 0x3000},
    {0x3040, 0x3040}, {0x3097, 0x3098}, {0x3100, 0x3104}, {0x3130, 0x3130}, {0x318f, 0x318f},
    {0x31e4, 0x31ef}, {0x321f, 0x321f}, {0xa48d, 0xa48f}, {0xa4c7, 0xa4cf}, {0xa62c, 0xa63f},
    {0xa6f8, 0xa6ff}, {0xa7cb, 0xa7cf}, {0xa7d2, 0xa7d2}, {0xa7d4, 0xa7d4}, {0xa7da, 0xa7f1},
    {0xa82d, 0xa82f}, {0xa83a, 0xa83f}, {0xa878, 0xa87f}, {0xa8c6, 0xa8cd}, {0xa8da, 0xa8df},
    {0xa954, 0xa95e}, {0xa97d, 0xa97f}, {0xa9ce, 0xa9ce}, {0xa9da, 0xa9dd}, {0xa9ff, 0xa9ff},
    {0xaa37, 0xaa3f}, {0xaa4e, 0xaa4f}, {0xaa5a, 0xaa5b}, {0xaac3, 0xaada}, {0xaaf7, 0xab00},
    {0xab07, 0xab08}, {0xab0f, 0xab10}, {0xab17, 0xab1f}, {0xab27, 0xab27}, {0xab2f, 0xab2f},
    {0xab6c, 0xab6f}, {0xabee, 0xabef}, {0xabfa, 0xabff}, {0xd7a4, 0xd7af}, {0xd7c7, 0xd7ca},
    {0xd7fc, 0xf8ff}, {0xfa6e, 0xfa6f}, {0xfada, 0xfaff}, {0xfb07, 0xfb12}, {0xfb18, 0xfb1c},
    {0xfb37, 0xfb37}, {0xfb3d, 0xfb3d}, {0xfb3f, 0xfb3f}, {0xfb42, 0xfb42}, {0xfb45, 0xfb45},
    {0xfbc3, 0xfbd2}, {0xfd90, 0xfd91}, {0xfdc8, 0xfdce}, {0xfdd0, 0xfdef}, {0xfe1a, 0xfe1f},
    {0xfe53, 0xfe53}, {0xfe67, 0xfe67}, {0xfe6c, 0xfe6f}, {0xfe75, 0xfe75}, {0xfefd, 0xff00},
    {0xffbf, 0xffc1}, {0xffc8, 0xffc9}, {0xffd0, 0xffd1}, {0xffd8, 0xffd9}, {0xffdd, 0xffdf},
    {0xffe7, 0xffe7}, {0xffef, 0xfffb}, {0xfffe, 0xffff}, {0x1000c, 0x1000c}, {0x10027, 0x10027},
    {0x1003b, 0x1003b}, {0x1003e, 0x1003e}, {0x1004e, 0x1004f}, {0x1005e, 0x1007f},
    {0x100fb, 0x100ff}, {0x10103, 0x10106}, {0x10134, 0x10136}, {0x1018f, 0x1018f},
    {0x1019d, 0x1019f}, {0x101a1, 0x101cf}, {0x101fe, 0x1027f}, {0x1029d, 0x1029f},
    {0x102d1, 0x102df}, {0x102fc, 0x102ff}, {0x10324, 0x1032c}, {0x1034b, 0x1034f},
    {0x1037b, 0x1037f}, {0x1039e, 0x1039e}, {0x103c4, 0x103c7}, {0x103d6, 0x103ff},
    {0x1049e, 0x1049f}, {0x104aa, 0x104af}, {0x104d4, 0x104d7}, {0x104fc, 0x104ff},
    {0x10528, 0x1052f}, {0x10564, 0x1056e}, {0x1057b, 0x1057b}, {0x1058b, 0x1058b},
    {0x10593, 0x10593}, {0x10596, 0x10596}, {0x105a2, 0x105a2}, {0x105b2, 0x105b2},
    {0x105ba, 0x105ba}, {0x105bd, 0x105ff}, {0x10737, 0x1073f}, {0x10756, 0x1075f},
    {0x10768, 0x1077f}, {0x10786, 0x10786}, {0x107b1, 0x107b1}, {0x107bb, 0x107ff},
    {0x10806, 0x10807}, {0x10809, 0x10809}, {0x10836, 0x10836}, {0x10839, 0x1083b},
    {0x1083d, 0x1083e}, {0x10856, 0x10856}, {0x1089f, 0x108a6}, {0x108b0, 0x108df},
    {0x108f3, 0x108f3}, {0x108f6, 0x108fa}, {0x1091c, 0x1091e}, {0x1093a, 0x1093e},
    {0x10940, 0x1097f}, {0x109b8, 0x109bb}, {0x109d0, 0x109d1}, {0x10a04, 0x10a04},
    {0x10a07, 0x10a0b}, {0x10a14, 0x10a14}, {0x10a18, 0x10a18}, {0x10a36, 0x10a37},
    {0x10a3b, 0x10a3e}, {0x10a49, 0x10a4f}, {0x10a59, 0x10a5f}, {0x10aa0, 0x10abf},
    {0x10ae7, 0x10aea}, {0x10af7, 0x10aff}, {0x10b36, 0x10b38}, {0x10b56, 0x10b57},
    {0x10b73, 0x10b77}, {0x10b92, 0x10b98}, {0x10b9d, 0x10ba8}, {0x10bb0, 0x10bff},
    {0x10c49, 0x10c7f}, {0x10cb3, 0x10cbf}, {0x10cf3, 0x10cf9}, {0x10d28, 0x10d2f},
    {0x10d3a, 0x10e5f}, {0x10e7f, 0x10e7f}, {0x10eaa, 0x10eaa}, {0x10eae, 0x10eaf},
    {0x10eb2, 0x10eff}, {0x10f28, 0x10f2f}, {0x10f5a, 0x10f6f}, {0x10f8a, 0x10faf},
    {0x10fcc, 0x10fdf}, {0x10ff7, 0x10fff}, {0x1104e, 0x11051}, {0x11076, 0x1107e},
    {0x110bd, 0x110bd}, {0x110c3, 0x110cf}, {0x110e9, 0x110ef}, {0x110fa, 0x110ff},
    {0x11135, 0x11135}, {0x11148, 0x1114f}, {0x11177, 0x1117f}, {0x111e0, 0x111e0},
    {0x111f5, 0x111ff}, {0x11212, 0x11212}, {0x1123f, 0x1127f}, {0x11287, 0x11287},
    {0x11289, 0x11289}, {0x1128e, 0x1128e}, {0x1129e, 0x1129e}, {0x112aa, 0x112af},
    {0x112eb, 0x112ef}, {0x112fa, 0x112ff}, {0x11304, 0x11304}, {0x1130d, 0x1130e},
    {0x11311, 0x11312}, {0x11329, 0x11329}, {0x11331, 0x11331}, {0x11334, 0x11334},
    {0x1133a, 0x1133a}, {0x11345, 0x11346}, {0x11349, 0x1134a}, {0x1134e, 0x1134f},
    {0x11351, 0x11356}, {0x11358, 0x1135c}, {0x11364, 0x11365}, {0x1136d, 0x1136f},
    {0x11375, 0x113ff}, {0x1145c, 0x1145c}, {0x11462, 0x1147f}, {0x114c8, 0x114cf},
    {0x114da, 0x1157f}, {0x115b6, 0x115b7}, {0x115de, 0x115ff}, {0x11645, 0x1164f},
    {0x1165a, 0x1165f}, {0x1166d, 0x1167f}, {0x116ba, 0x116bf}, {0x116ca, 0x116ff},
    {0x1171b, 0x1171c}, {0x1172c, 0x1172f}, {0x11747, 0x117ff}, {0x1183c, 0x1189f},
    {0x118f3, 0x118fe}, {0x11907, 0x11908}, {0x1190a, 0x1190b}, {0x11914, 0x11914},
    {0x11917, 0x11917}, {0x11936, 0x11936}, {0x11939, 0x1193a}, {0x11947, 0x1194f},
    {0x1195a, 0x1199f}, {0x119a8, 0x119a9}, {0x119d8, 0x119d9}, {0x119e5, 0x119ff},
    {0x11a48, 0x11a4f}, {0x11aa3, 0x11aaf}, {0x11af9, 0x11bff}, {0x11c09, 0x11c09},
    {0x11c37, 0x11c37}, {0x11c46, 0x11c4f}, {0x11c6d, 0x11c6f}, {0x11c90, 0x11c91},
    {0x11ca8, 0x11ca8}, {0x11cb7, 0x11cff}, {0x11d07, 0x11d07}, {0x11d0a, 0x11d0a},
    {0x11d37, 0x11d39}, {0x11d3b, 0x11d3b}, {0x11d3e, 0x11d3e}, {0x11d48, 0x11d4f},
    {0x11d5a, 0x11d5f}, {0x11d66, 0x11d66}, {0x11d69, 0x11d69}, {0x11d8f, 0x11d8f},
    {0x11d92, 0x11d92}, {0x11d99, 0x11d9f}, {0x11daa, 0x11edf}, {0x11ef9, 0x11faf},
    {0x11fb1, 0x11fbf}, {0x11ff2, 0x11ffe}, {0x1239a, 0x123ff}, {0x1246f, 0x1246f},
    {0x12475, 0x1247f}, {0x12544, 0x12f8f}, {0x12ff3, 0x12fff}, {0x1342f, 0x143ff},
    {0x14647, 0x167ff}, {0x16a39, 0x16a3f}, {0x16a5f, 0x16a5f}, {0x16a6a, 0x16a6d},
    {0x16abf, 0x16abf}, {0x16aca, 0x16acf}, {0x16aee, 0x16aef}, {0x16af6, 0x16aff},
    {0x16b46, 0x16b4f}, {0x16b5a, 0x16b5a}, {0x16b62, 0x16b62}, {0x16b78, 0x16b7c},
    {0x16b90, 0x16e3f}, {0x16e9b, 0x16eff}, {0x16f4b, 0x16f4e}, {0x16f88, 0x16f8e},
    {0x16fa0, 0x16fdf}, {0x16fe5, 0x16fef}, {0x16ff2, 0x16fff}, {0x187f8, 0x187ff},
    {0x18cd6, 0x18cff}, {0x18d09, 0x1afef}, {0x1aff4, 0x1aff4}, {0x1affc, 0x1affc},
    {0x1afff, 0x1afff}, {0x1b123, 0x1b14f}, {0x1b153, 0x1b163}, {0x1b168, 0x1b16f},
    {0x1b2fc, 0x1bbff}, {0x1bc6b, 0x1bc6f}, {0x1bc7d, 0x1bc7f}, {0x1bc89, 0x1bc8f},
    {0x1bc9a, 0x1bc9b}, {0x1bca0, 0x1ceff}, {0x1cf2e, 0x1cf2f}, {0x1cf47, 0x1cf4f},
    {0x1cfc4, 0x1cfff}, {0x1d0f6, 0x1d0ff}, {0x1d127, 0x1d128}, {0x1d173, 0x1d17a},
    {0x1d1eb, 0x1d1ff}, {0x1d246, 0x1d2df}, {0x1d2f4, 0x1d2ff}, {0x1d357, 0x1d35f},
    {0x1d379, 0x1d3ff}, {0x1d455, 0x1d455}, {0x1d49d, 0x1d49d}, {0x1d4a0, 0x1d4a1},
    {0x1d4a3, 0x1d4a4}, {0x1d4a7, 0x1d4a8}, {0x1d4ad, 0x1d4ad}, {0x1d4ba, 0x1d4ba},
    {0x1d4bc, 0x1d4bc}, {0x1d4c4, 0x1d4c4}, {0x1d506, 0x1d506}, {0x1d50b, 0x1d50c},
    {0x1d515, 0x1d515}, {0x1d51d, 0x1d51d}, {0x1d53a, 0x1d53a}, {0x1d53f, 0x1d53f},
    {0x1d545, 0x1d545}, {0x1d547, 0x1d549}, {0x1d551, 0x1d551}, {0x1d6a6, 0x1d6a7},
    {0x1d7cc, 0x1d7cd}, {0x1da8c, 0x1da9a}, {0x1daa0, 0x1daa0}, {0x1dab0, 0x1deff},
    {0x1df1f, 0x1dfff}, {0x1e007, 0x1e007}, {0x1e019, 0x1e01a}, {0x1e022, 0x1e022},
    {0x1e025, 0x1e025}, {0x1e02b, 0x1e0ff}, {0x1e12d, 0x1e12f}, {0x1e13e, 0x1e13f},
    {0x1e14a, 0x1e14d}, {0x1e150, 0x1e28f}, {0x1e2af, 0x1e2bf}, {0x1e2fa, 0x1e2fe},
    {0x1e300, 0x1e7df}, {0x1e7e7, 0x1e7e7}, {0x1e7ec, 0x1e7ec}, {0x1e7ef, 0x1e7ef},
    {0x1e7ff, 0x1e7ff}, {0x1e8c5, 0x1e8c6}, {0x1e8d7, 0x1e8ff}, {0x1e94c, 0x1e94f},
    {0x1e95a, 0x1e95d}, {0x1e960, 0x1ec70}, {0x1ecb5, 0x1ed00}, {0x1ed3e, 0x1edff},
    {0x1ee04, 0x1ee04}, {0x1ee20, 0x1ee20}, {0x1ee23, 0x1ee23}, {0x1ee25, 0x1ee26},
    {0x1ee28, 0x1ee28}, {0x1ee33, 0x1ee33}, {0x1ee38, 0x1ee38}, {0x1ee3a, 0x1ee3a},
    {0x1ee3c, 0x1ee41}, {0x1ee43, 0x1ee46}, {0x1ee48, 0x1ee48}, {0x1ee4a, 0x1ee4a},
    {0x1ee4c, 0x1ee4c}, {0x1ee50, 0x1ee50}, {0x1ee53, 0x1ee53}, {0x1ee55, 0x1ee56},
    {0x1ee58, 0x1ee58}, {0x1ee5a, 0x1ee5a}, {0x1ee5c, 0x1ee5c}, {0x1ee5e, 0x1ee5e},
    {0x1ee60, 0x1ee60}, {0x1ee63, 0x1ee63}, {0x1ee65, 0x1ee66}, {0x1ee6b, 0x1ee6b},
    {0x1ee73, 0x1ee73}, {0x1ee78, 0x1ee78}, {0x1ee7d, 0x1ee7d}, {0x1ee7f, 0x1ee7f},
    {0x1ee8a, 0x1ee8a}, {0x1ee9c, 0x1eea0}, {0x1eea4, 0x1eea4}, {0x1eeaa, 0x1eeaa},
    {0x1eebc, 0x1eeef}, {0x1eef2, 0x1efff}, {0x1f02c, 0x1f02f}, {0x1f094, 0x1f09f},
    {0x1f0af, 0x1f0b0}, {0x1f0c0, 0x1f0c0}, {0x1f0d0, 0x1f0d0}, {0x1f0f6, 0x1f0ff},
    {0x1f1ae, 0x1f1e5}, {0x1f203, 0x1f20f}, {0x1f23c, 0x1f23f}, {0x1f249, 0x1f24f},
    {0x1f252, 0x1f25f}, {0x1f266, 0x1f2ff}, {0x1f6d8, 0x1f6dc}, {0x1f6ed, 0x1f6ef},
    {0x1f6fd, 0x1f6ff}, {0x1f774, 0x1f77f}, {0x1f7d9, 0x1f7df}, {0x1f7ec, 0x1f7ef},
    {0x1f7f1, 0x1f7ff}, {0x1f80c, 0x1f80f}, {0x1f848, 0x1f84f}, {0x1f85a, 0x1f85f},
    {0x1f888, 0x1f88f}, {0x1f8ae, 0x1f8af}, {0x1f8b2, 0x1f8ff}, {0x1fa54, 0x1fa5f},
    {0x1fa6e, 0x1fa6f}, {0x1fa75, 0x1fa77}, {0x1fa7d, 0x1fa7f}, {0x1fa87, 0x1fa8f},
    {0x1faad, 0x1faaf}, {0x1fabb, 0x1fabf}, {0x1fac6, 0x1facf}, {0x1fada, 0x1fadf},
    {0x1fae8, 0x1faef}, {0x1faf7, 0x1faff}, {0x1fb93, 0x1fb93}, {0x1fbcb, 0x1fbef},
    {0x1fbfa, 0x1ffff}, {0x2a6e0, 0x2a6ff}, {0x2b739, 0x2b73f}, {0x2b81e, 0x2b81f},
    {0x2cea2, 0x2ceaf}, {0x2ebe1, 0x2f7ff}, {0x2fa1e, 0x2ffff}, {0x3134b, 0xe00ff},
    {0xe01f0, 0x10ffff},
};

// The code points whose decimal value is 0 in Python's database; each starts a run of ten
// digits 0..9. Made with: [c for c in range(0x110000) if unicodedata.decimal(chr(c), -1) == 0]
constexpr char32_t kDecimalZeros[] = {
    0x30, 0x660, 0x6f0, 0x7c0, 0x966, 0x9e6, 0xa66, 0xae6, 0xb66, 0xbe6, 0xc66, 0xce6, 0xd66, 0xde6,
    0xe50, 0xed0, 0xf20, 0x1040, 0x1090, 0x17e0, 0x1810, 0x1946, 0x19d0, 0x1a80, 0x1a90, 0x1b50,
    0x1bb0, 0x1c40, 0x1c50, 0xa620, 0xa8d0, 0xa900, 0xa9d0, 0xa9f0, 0xaa50, 0xabf0, 0xff10, 0x104a0,
    0x10d30, 0x11066, 0x110f0, 0x11136, 0x111d0, 0x112f0, 0x11450, 0x114d0, 0x11650, 0x116c0,
    0x11730, 0x118e0, 0x11950, 0x11c50, 0x11d50, 0x11da0, 0x16a60, 0x16ac0, 0x16b50, 0x1d7ce,
    0x1d7d8, 0x1d7e2, 0x1d7ec, 0x1d7f6, 0x1e140, 0x1e2f0, 0x1e950, 0x1fbf0,
};

bool isPrintable(char32_t c) {
    // The table starts at 0x80, so ASCII is decided here: blank to '~' is printable, the controls
    // and 0x7f are not.
    if (c < 0x80) {
        return c >= 0x20 && c < 0x7f;
    }
    const auto* end = std::end(kNonPrintable);
    // Finds the first range that starts after c; the range before it is the only one that can hold
    // c. For 0xad the search stops at 0x378, steps back to {0xad, 0xad} and answers false; for
    // 0xae it steps back to the same range, lies past its end and answers true.
    const auto* it = std::upper_bound(std::begin(kNonPrintable), end, c,
                                      [](char32_t v, const Range& r) { return v < r.first; });
    if (it == std::begin(kNonPrintable)) {
        return true;
    }
    --it;
    return c > it->last;
}

// The value of a Unicode decimal digit, or -1.
int decimalValue(char32_t c) {
    const auto* end = std::end(kDecimalZeros);
    // Needs the zeros in ascending order. For U+0665 the search stops at 0x6f0 and steps back to
    // 0x660, which gives 5.
    const auto* it = std::upper_bound(std::begin(kDecimalZeros), end, c);
    if (it == std::begin(kDecimalZeros)) {
        return -1;
    }
    --it;
    // The difference cannot wrap below zero, as *it is at most c after the step back. U+066A gives
    // 10, one past the run of digits, hence -1.
    return c - *it < 10 ? static_cast<int>(c - *it) : -1;
}

// str.isspace() of Python.
bool isPySpace(char32_t c) {
    // Holds the separators 0x1c to 0x1f as well. parseFloat() treats ASCII before it calls this,
    // so they do not count as blanks there.
    switch (c) {
    case 0x09: case 0x0a: case 0x0b: case 0x0c: case 0x0d: case 0x1c: case 0x1d: case 0x1e:
    case 0x1f: case 0x20: case 0x85: case 0xa0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202f: case 0x205f: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200a;
    }
}

// ---------------------------------------------------------------------------------------
// UTF-8

constexpr char32_t kSurrogateEscape = 0xdc00;

// Decodes the code point at `i` and moves past it. A byte that starts no valid sequence
// (overlong forms, encoded surrogates and values past U+10FFFF included) stands for
// U+DC00 + byte and moves one byte on, as Python's surrogateescape does.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    // Needs i < s.size(). It moves at least one byte on, so loops that call it until the end of
    // the text do finish.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t c = 0;
    char32_t min = 0;
    // The lead bytes 0xc0 and 0xc1 could only start overlong forms and those above 0xf4 only
    // values past U+10FFFF. They, and continuation bytes standing alone, leave len at 0 and so
    // count as invalid.
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        // The lead byte's payload bits start the value and each continuation byte adds six: 0xc3
        // 0xa9 gives 3, then 3 << 6 | 0x29, which is 0xe9. min is the smallest value that needs
        // this length.
        len = 2, c = b0 & 0x1f, min = 0x80;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
        len = 3, c = b0 & 0x0f, min = 0x800;
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    }
    // The length is tested before a continuation byte is read, so a sequence cut off at the end of
    // the text is invalid and not read past.
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xc0) != 0x80) {
            ok = false;
        }
        c = (c << 6) | (b & 0x3f);
    }
    // The bytes can look right and the value still be forbidden: 0xe0 0x80 0x80 gives 0, below the
    // 0x800 that three bytes need, and 0xed 0xa0 0x80 gives the surrogate 0xd800.
    if (!ok || c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
        // Only the lead byte is used up, so what follows is tried afresh: 0xe2 followed by 'A'
        // gives U+DCE2 and then 'A', and the letter is not lost.
        ++i;
        return kSurrogateEscape + b0;
    }
    i += len;
    return c;
}

// Appends "\x" / "\u" / "\U" and `width` lower-case hex digits of c.
void appendHexEscape(std::string& out, char kind, char32_t c, int width) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '\\';
    out += kind;
    // Goes from the highest digit down, so leading zeros are kept: 0xe9 with width 4 uses the
    // shifts 12, 8, 4 and 0 and writes "00e9".
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) {
        out += kHex[(c >> shift) & 0xf];
    }
}

// ---------------------------------------------------------------------------------------
// Floats

// Shortest round-trip digits of a finite, non-zero |x| and the place of the decimal point:
// x = 0.DIGITS * 10^decpt.
struct ShortestDigits {
    std::string digits;
    // May be zero or negative for small values: 0.001 has the digits "1" and the point at -2.
    int decpt = 0;
};

// Splits the scientific form: 123.45 is printed as "1.2345e+02", which gives the digits "12345"
// and, from the exponent 2, a decpt of 3.
ShortestDigits shortestDigits(double x) {
    char buf[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double.
    // The sign is dropped here and added again by floatRepr().
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto e = text.find('e');
    ShortestDigits out;
    for (char ch : text.substr(0, e)) {
        if (ch != '.') {
            out.digits += ch;
        }
    }
    int exponent = 0;
    const auto exp = text.substr(e + 1);
    // from_chars accepts a '-' but no '+', so the plus sign is stepped over.
    std::from_chars(exp.data() + (exp.front() == '+' ? 1 : 0), exp.data() + exp.size(), exponent);
    // Scientific form has one digit before the point, while decpt counts from a point in front of
    // all digits.
    out.decpt = exponent + 1;
    return out;
}

// Parses a decimal text that is known to be well formed ("-12.5e3", ".5", "5."), giving
// infinity or zero where the value is out of a double's range, as Python does.
double decimalToDouble(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        // The sign comes off because from_chars refuses a '+'. It is put back at the end, so that
        // "-0.0" and a negative value too small to hold both give -0.0.
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value,
                                     std::chars_format::general);
    // The error does not say on which side the value left the range, and value is not set, so the
    // text itself has to tell infinity from zero.
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small: find the decimal exponent of the first significant digit.
        const auto epos = text.find_first_of("eE");
        const auto mantissa = text.substr(0, epos);
        long long exponent = 0;
        if (epos != std::string_view::npos) {
            auto exp = text.substr(epos + 1);
            const bool expNegative = !exp.empty() && exp.front() == '-';
            if (!exp.empty() && (exp.front() == '-' || exp.front() == '+')) {
                exp.remove_prefix(1);
            }
            for (char ch : exp) {
                // The cap keeps a very long exponent from overflowing; it lies far beyond the
                // exponents a double can hold, so the verdict stays the same in practice.
                exponent = std::min<long long>(exponent * 10 + (ch - '0'), 1'000'000'000);
            }
            if (expNegative) {
                exponent = -exponent;
            }
        }
        const auto point = mantissa.find('.');
        const auto intLen = static_cast<long long>(point == std::string_view::npos ? mantissa.size() : point);
        const auto first = mantissa.find_first_of("123456789");
        // Place counts like decpt: "123" has 3, and "0.001" with its first digit at index 4 and
        // one integer digit has 1 - 4 + 1 = -2. A mantissa of zeros gets a huge negative place,
        // halved so that adding the exponent cannot overflow.
        long long place = first == std::string_view::npos
                              ? std::numeric_limits<long long>::min() / 2
                              : (static_cast<long long>(first) < intLen ? intLen - static_cast<long long>(first)
                                                                       : intLen - static_cast<long long>(first) + 1);
        // The sign is enough, because values near 1 do not come here: "123e400" has 403 and
        // becomes infinity, "0.001e-400" has -402 and becomes zero.
        value = place + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

}  // namespace

// -----------------------------------------------------------------------------------------
// repr / str

std::string percentFill(std::string_view format, const std::vector<std::string>& texts) {
    // Fills placeholders from left to right with texts that are already rendered: "%d%% of %s"
    // with "5" and "x" gives "5% of x". The kind of placeholder does not alter the text put in.
    std::string out;
    out.reserve(format.size());
    std::size_t next = 0;
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (format[at] == '%' && at + 1 < format.size()) {
            const char kind = format[at + 1];
            if (kind == '%') {
                out.push_back('%');
                ++at;
                continue;
            }
            // A placeholder with no text left, or of another kind, falls through and is copied as
            // it stands; texts left over are ignored.
            if ((kind == 's' || kind == 'r' || kind == 'd') && next < texts.size()) {
                // The text goes straight to the output and is not scanned again, so a '%' in it
                // stays a plain character.
                out += texts[next++];
                ++at;
                continue;
            }
        }
        out.push_back(format[at]);
    }
    return out;
}

std::string repr(std::string_view text) {
    const bool hasSingle = text.find('\'') != std::string_view::npos;
    const bool hasDouble = text.find('"') != std::string_view::npos;
    // Python prefers single quotes and takes double ones only if that avoids an escape: it's
    // becomes "it's", while a text with both kinds gets single quotes and \'.
    const char quote = hasSingle && !hasDouble ? '"' : '\'';
    std::string out;
    out.reserve(text.size() + 2);
    out += quote;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = nextCodePoint(text, i);
        // Only the quote that was chosen is escaped; the other kind passes as an ordinary
        // character.
        if (c == static_cast<char32_t>(quote) || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            // Controls that have no short form: 0x1b is written as \x1b.
            appendHexEscape(out, 'x', c, 2);
        } else if (c < 0x7f) {
            out += static_cast<char>(c);
        } else if (isPrintable(c)) {
            // Copies the source bytes of the character, so nothing has to be encoded again.
            out.append(text.substr(start, i - start));
        } else if (c <= 0xff) {
            // Up to 0xff two digits do: U+00A0 gives \xa0.
            appendHexEscape(out, 'x', c, 2);
        } else if (c <= 0xffff) {
            appendHexEscape(out, 'u', c, 4);
        } else {
            appendHexEscape(out, 'U', c, 8);
        }
    }
    out += quote;
    return out;
}

std::string bytesRepr(std::string_view text) {
    // Read as unsigned, since a plain char may be signed and 0xc3 would then compare as negative
    // and miss the test for 0x7f and above.
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const std::basic_string_view<unsigned char> bytes(data, text.size());
    bool hasSingle = false;
    bool hasDouble = false;
    for (auto b : bytes) {
        hasSingle = hasSingle || b == '\'';
        hasDouble = hasDouble || b == '"';
    }
    const char quote = hasSingle && !hasDouble ? '"' : '\'';
    std::string out = "b";
    out += quote;
    for (auto b : bytes) {
        if (b == static_cast<unsigned char>(quote) || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b == '\t') {
            out += "\\t";
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b < 0x20 || b >= 0x7f) {
            // Nothing is decoded here, so a character of two bytes gives two escapes: U+00E9
            // becomes \xc3\xa9.
            appendHexEscape(out, 'x', b, 2);
        } else {
            out += static_cast<char>(b);
        }
    }
    out += quote;
    return out;
}

namespace {

// Recurses into lists and maps and appends to one string, so nested values need no strings of
// their own to be joined. The depth of the recursion is that of the value.
void appendRepr(std::string& out, const Value& value) {
    switch (value.type()) {
    case Value::value_t::null:
        out += "None";
        break;
    case Value::value_t::boolean:
        out += value.get<bool>() ? "True" : "False";
        break;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
        out += value.dump();
        break;
    case Value::value_t::number_float:
        out += floatRepr(value.get<double>());
        break;
    case Value::value_t::string:
        // Strings are quoted at this level too, which is why str() of a list shows quotes around
        // its texts.
        out += repr(value.get_ref<const std::string&>());
        break;
    case Value::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) {
                out += ", ";
            }
            first = false;
            appendRepr(out, item);
        }
        out += ']';
        break;
    }
    case Value::value_t::object: {
        out += '{';
        bool first = true;
        // Members come in the order in which the Value yields them; there is no sorting here,
        // unlike the sortKeys option of the JSON writer.
        for (const auto& [key, item] : value.items()) {
            if (!first) {
                out += ", ";
            }
            first = false;
            out += repr(key);
            out += ": ";
            appendRepr(out, item);
        }
        out += '}';
        break;
    }
    case Value::value_t::binary:
        out += bytesRepr(std::string_view(reinterpret_cast<const char*>(value.get_binary().data()),
                                          value.get_binary().size()));
        break;
    case Value::value_t::discarded:
        out += "None";
        break;
    }
}

}  // namespace

std::string repr(const Value& value) {
    std::string out;
    appendRepr(out, value);
    return out;
}

std::string str(const Value& value) {
    // Only a string at the top goes out bare: "a" gives a, but a list holding it gives ['a'].
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return repr(value);
}

std::string floatRepr(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    if (value == 0.0) {
        // -0.0 compares equal to 0.0, so the sign has to be asked for. Zero must be settled before
        // shortestDigits(), which needs a value other than zero.
        return std::signbit(value) ? "-0.0" : "0.0";
    }
    const auto [digits, decpt] = shortestDigits(value);
    const int n = static_cast<int>(digits.size());
    std::string out = value < 0 ? "-" : "";
    // Python's limits for plain notation: 0.0001 has decpt -3 and stays plain, 0.00001 has -4 and
    // becomes 1e-05. At the other end 1e15 has 16 and is written out, 1e16 has 17 and becomes
    // 1e+16.
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            out += "0.";
            // The zeros between the point and the first digit: 0.001 has decpt -2 and gets two of
            // them before its "1".
            out.append(static_cast<std::size_t>(-decpt), '0');
            out += digits;
        } else if (decpt >= n) {
            // A whole number: 1500 has the digits "15" and decpt 4, so two zeros are added and
            // then ".0", which keeps it recognisable as a float.
            out += digits;
            out.append(static_cast<std::size_t>(decpt - n), '0');
            out += ".0";
        } else {
            // The point falls between the digits: "12345" with decpt 3 becomes 123.45.
            out += digits.substr(0, static_cast<std::size_t>(decpt));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(decpt));
        }
        return out;
    }
    out += digits[0];
    // A single digit gets no point, so the result is 1e+16 and not 1.e+16.
    if (n > 1) {
        out += '.';
        out += digits.substr(1);
    }
    const int exponent = decpt - 1;
    out += exponent < 0 ? "e-" : "e+";
    const int absExp = exponent < 0 ? -exponent : exponent;
    // Python writes at least two exponent digits: e-05, but e+100.
    if (absExp < 10) {
        out += '0';
    }
    out += std::to_string(absExp);
    return out;
}

// -----------------------------------------------------------------------------------------
// json.dumps

namespace {

// Whether none of the eight bytes at `p` needs a look of its own in a JSON string: printable
// ASCII other than the quote and the backslash. Eight bytes are tested at once, without
// branches (a byte is zero in v exactly when (v - 1) & ~v has its high bit).
bool plainWord(const char* p) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::uint64_t x;
    // memcpy reads from an address of any alignment without breaking the aliasing rules. The byte
    // order does not matter, as the question is only whether some byte is special.
    std::memcpy(&x, p, sizeof x);
    // A borrow can also mark a byte above one that really is zero. That does no harm, because the
    // result is only compared with zero and not used to find the position.
    const auto zeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    // The XOR with a repeated character turns the bytes equal to it into zero, so that one zero
    // test serves for 0x7f, the quote (0x22) and the backslash (0x5c).
    const std::uint64_t special = (x & highs)                        // 0x80 and above
                                  | ((x - 0x20 * ones) & ~x & highs)  // below 0x20
                                  | zeroByte(x ^ (0x7f * ones)) | zeroByte(x ^ (0x22 * ones)) |
                                  zeroByte(x ^ (0x5c * ones));
    return special == 0;
}

#if defined(__SSE2__)
// The same for sixteen bytes, in the processor's vector registers (as signed bytes, 0x80 and
// above are below 0x20).
bool plainBlock(const char* p) {
    // The unaligned load is needed because a run can start at any offset of the text.
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7f))),
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
    // Collects one bit for each of the sixteen bytes; zero means that no comparison matched.
    return _mm_movemask_epi8(special) == 0;
}
#endif

}  // namespace

std::size_t jsonPlainRunEnd(std::string_view text, std::size_t from) {
    // Steps get smaller towards the end of the run. A block with a special byte in it is not
    // skipped but left to the next loop, and after the loop over words at most seven single steps
    // remain.
    std::size_t plain = from;
#if defined(__SSE2__)
    while (plain + 16 <= text.size() && plainBlock(text.data() + plain)) plain += 16;
#endif
    while (plain + 8 <= text.size() && plainWord(text.data() + plain)) plain += 8;
    while (plain < text.size()) {
        const auto b = static_cast<unsigned char>(text[plain]);
        // Has to name the same bytes as plainWord() and plainBlock(); if they differed, the result
        // would depend on where a block happens to start.
        if (b < 0x20 || b >= 0x7f || b == '"' || b == '\\') break;
        ++plain;
    }
    return plain;
}

namespace {

// Lives for one call and holds references, so the options and the output must outlive it. Its
// methods call each other for nested values and append to the same string.
struct Dumper {
    const DumpsOptions& options;
    std::string itemSeparator;
    std::string keySeparator;
    std::string& out;

    void newline(int level) {
        out += '\n';
        // Needs options.indent to be set; the callers test it. A negative indent counts as 0 and
        // gives line breaks without blanks.
        const int width = std::max(0, *options.indent) * level;
        out.append(static_cast<std::size_t>(width), ' ');
    }

    void string(std::string_view text) {
        out += '"';
        for (std::size_t i = 0; i < text.size();) {
            // Printable ASCII other than the quote and the backslash is written as it is, a run
            // at a time (a Base64 file is megabytes of nothing else).
            const std::size_t plain = jsonPlainRunEnd(text, i);
            // If the run is empty, the character at i needs its own treatment below; otherwise the
            // run is appended in one piece.
            if (plain > i) {
                out.append(text.substr(i, plain - i));
                i = plain;
                continue;
            }
            const std::size_t start = i;
            const char32_t c = nextCodePoint(text, i);
            switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            default: break;
            }
            if (c < 0x20) {
                appendHexEscape(out, 'u', c, 4);
            } else if (!options.ensureAscii) {
                // Copies the source bytes without looking further, so bytes that are not valid
                // UTF-8 go out unchanged in this mode.
                out.append(text.substr(start, i - start));
            } else if (c < 0x7f) {
                out += static_cast<char>(c);
            } else if (c < 0x10000) {
                appendHexEscape(out, 'u', c, 4);
            } else {
                const char32_t v = c - 0x10000;
                appendHexEscape(out, 'u', 0xd800 | (v >> 10), 4);
                appendHexEscape(out, 'u', 0xdc00 | (v & 0x3ff), 4);
            }
        }
        out += '"';
    }

    void number(double v) {
        if (std::isfinite(v)) {
            out += floatRepr(v);
            return;
        }
        if (!options.allowNan) {
            // Python's two encoders word this apart: the one used with an indent names the value.
            std::string message = "Out of range float values are not JSON compliant";
            if (options.indent) {
                message += ": " + floatRepr(v);
            }
            throw std::invalid_argument(message);
        }
        // These words are not standard JSON, but Python writes them, and the loader below reads
        // them back.
        out += std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity");
    }

    // level is the nesting depth of the container that v itself forms, and it only serves the
    // indentation.
    void value(const Value& v, int level) {
        switch (v.type()) {
        case Value::value_t::null:
        case Value::value_t::discarded:
            out += "null";
            return;
        case Value::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            return;
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned:
            out += v.dump();
            return;
        case Value::value_t::number_float:
            number(v.get<double>());
            return;
        case Value::value_t::string:
            string(v.get_ref<const std::string&>());
            return;
        case Value::value_t::binary:
            // Thrown in the middle of the output: what was written before this value stays in the
            // string.
            throw std::invalid_argument("Object of type bytes is not JSON serializable");
        case Value::value_t::array:
            array(v, level);
            return;
        case Value::value_t::object:
            object(v, level);
            return;
        }
    }

    void array(const Value& v, int level) {
        // An empty list stays "[]" with an indent too, as in Python; without this exit it would be
        // spread over two lines.
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const auto& item : v) {
            if (!first) {
                out += itemSeparator;
            }
            // The line break follows the separator, so with an indent of 2 the list [1, 2] has
            // "1," and "2" on lines of their own, and the closing bracket goes back to the level
            // of the list.
            if (options.indent) {
                newline(level + 1);
            }
            first = false;
            value(item, level + 1);
        }
        if (options.indent) {
            newline(level);
        }
        out += ']';
    }

    // Used for both key orders, so that separators and indentation cannot drift apart between
    // them.
    void member(const std::string& key, const Value& item, bool first, int level) {
        if (!first) {
            out += itemSeparator;
        }
        if (options.indent) {
            newline(level + 1);
        }
        string(key);
        out += keySeparator;
        value(item, level + 1);
    }

    void object(const Value& v, int level) {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        if (options.sortKeys) {
            // Pointers are sorted, so the keys are not copied; they stay valid because v is not
            // changed meanwhile.
            std::vector<const std::string*> keys;
            keys.reserve(v.size());
            for (const auto& [key, item] : v.items()) {
                keys.push_back(&key);
            }
            // Byte order of UTF-8 is code point order, which is how Python sorts texts.
            std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
            bool first = true;
            for (const auto* key : keys) {
                member(*key, v.at(*key), first, level);
                first = false;
            }
        } else {
            bool first = true;
            for (const auto& [key, item] : v.items()) {
                member(key, item, first, level);
                first = false;
            }
        }
        if (options.indent) {
            newline(level);
        }
        out += '}';
    }
};

}  // namespace

// Appends to what out already holds. If a value cannot be written an exception leaves the function
// and out keeps the part written so far, so a caller that reuses the string has to cut it back.
void jsonDumpsAppend(std::string& out, const Value& value, const DumpsOptions& options) {
    Dumper dumper{options, {}, {}, out};
    if (options.separators) {
        dumper.itemSeparator = options.separators->first;
        dumper.keySeparator = options.separators->second;
    } else {
        // With an indent a line break follows the comma, and a blank after it would be left
        // hanging at the end of the line. Separators given in the options replace both defaults,
        // with or without an indent.
        dumper.itemSeparator = options.indent ? "," : ", ";
        dumper.keySeparator = ": ";
    }
    dumper.value(value, 0);
}

std::string jsonDumps(const Value& value, const DumpsOptions& options) {
    std::string out;
    jsonDumpsAppend(out, value, options);
    return out;
}

// An estimate for reserving memory, not a bound: escapes, indentation and long numbers can exceed
// it. For {"a": [1]} it adds 2 for the braces, 1 + 6 for the key and 2 + 8 + 2 for the list,
// giving 21 for 10 bytes of text.
std::size_t jsonDumpsSizeHint(const Value& value) {
    switch (value.type()) {
    case Value::value_t::string:
        return value.get_ref<const std::string&>().size() + 2;
    case Value::value_t::array: {
        std::size_t size = 2;
        for (const auto& item : value) size += jsonDumpsSizeHint(item) + 2;
        return size;
    }
    case Value::value_t::object: {
        std::size_t size = 2;
        // The 6 stands for the two quotes of the key, the ": " behind it and the ", " between
        // members.
        for (const auto& [key, item] : value.items()) size += key.size() + 6 + jsonDumpsSizeHint(item);
        return size;
    }
    case Value::value_t::number_float:
        return 20;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
        return 8;
    default:
        return 5;
    }
}

// -----------------------------------------------------------------------------------------
// json.loads

JsonDecodeError::JsonDecodeError(std::string msg, std::size_t pos, std::size_t lineno, std::size_t colno)
    : std::invalid_argument(msg + ": line " + std::to_string(lineno) + " column " + std::to_string(colno) +
                            " (char " + std::to_string(pos) + ")"),
      msg_(std::move(msg)), pos_(pos), lineno_(lineno), colno_(colno) {}

namespace {

// The outermost bracket has depth 1, so 1000 nested levels pass and the next one throws. This
// bounds the recursion, which would otherwise be as deep as the input asks for.
constexpr int kMaxDepth = 1000;

// One pass over the text, each value made once at its final size: texts copied once (those
// with escapes resolved in a reused buffer first), maps and lists gathered by a builder and
// made when complete. Positions are bytes until an error turns them into Python's characters.
class Loader {
public:
    // Keeps only a view, so the text must outlive the loader.
    explicit Loader(std::string_view text) : s_(text) {}

    Value document() {
        // Tested first, because the mark is no JSON white space and would otherwise be reported as
        // a missing value.
        if (s_.substr(0, 3) == "\xef\xbb\xbf") {
            fail("Unexpected UTF-8 BOM (decode using utf-8-sig)", 0);
        }
        std::size_t i = skipSpace(0);
        Value result;
        value(i, 0, result);
        i = skipSpace(i);
        // White space may follow the value, nothing else: "1 2" fails with "Extra data" at
        // character 2.
        if (i != s_.size()) {
            fail("Extra data", i);
        }
        return result;
    }

private:
    std::string_view s_;
    // Shared by all nesting levels; each object or array takes a mark before reading its children
    // and collects what was added after it.
    ValueBuilder builder_;
    std::string escaped_;  // a text with escapes, resolved here before it is copied at its size

    [[noreturn]] void fail(const std::string& msg, std::size_t bytePos) const {
        // Python counts characters, not bytes.
        std::size_t pos = 0;
        // Holds a position in characters, not bytes, to match pos. The text is scanned again from
        // its start, a cost paid only on failure.
        std::size_t lastNewline = std::string_view::npos;
        std::size_t lines = 0;
        for (std::size_t i = 0; i < bytePos && i < s_.size();) {
            const char32_t c = nextCodePoint(s_, i);
            if (c == '\n') {
                ++lines;
                lastNewline = pos;
            }
            ++pos;
        }
        const std::size_t colno = lastNewline == std::string_view::npos ? pos + 1 : pos - lastNewline;
        throw JsonDecodeError(msg, pos, lines + 1, colno);
    }

    // The four characters of the JSON grammar and no others; a form feed or a no-break space is an
    // error here.
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    std::size_t skipSpace(std::size_t i) const {
        while (i < s_.size() && isSpace(s_[i])) {
            ++i;
        }
        return i;
    }

    // substr() shortens the piece at the end of the text, so a cut-off word such as "nul" simply
    // does not match. i must not be past the end.
    bool startsWith(std::size_t i, std::string_view word) const { return s_.substr(i, word.size()) == word; }

    // The words json.loads reads as values, by their first character.
    bool word(std::size_t& i, Value& out) const {
        const auto take = [&](std::string_view w, Value v) {
            // On a mismatch neither i nor out has changed, which lets value() go on and try a
            // number at the same place.
            if (!startsWith(i, w)) {
                return false;
            }
            i += w.size();
            out = std::move(v);
            return true;
        };
        switch (s_[i]) {
        case 'n': return take("null", nullptr);
        case 't': return take("true", true);
        case 'f': return take("false", false);
        case 'N': return take("NaN", std::numeric_limits<double>::quiet_NaN());
        case 'I': return take("Infinity", std::numeric_limits<double>::infinity());
        case '-': return take("-Infinity", -std::numeric_limits<double>::infinity());
        default: return false;
        }
    }

    // Expects i at the first character of the value, white space already skipped, and leaves it
    // just past the value.
    void value(std::size_t& i, int depth, Value& out) {
        // Also the answer to an empty text: "Expecting value" at character 0.
        if (i >= s_.size()) {
            fail("Expecting value", i);
        }
        switch (s_[i]) {
        case '"': {
            std::string text;
            string(i, text);
            out = std::move(text);
            return;
        }
        case '{':
            object(i, depth + 1, out);
            return;
        case '[':
            array(i, depth + 1, out);
            return;
        default:
            break;
        }
        // Words go first because '-' starts both "-Infinity" and a number: "-5" does not match the
        // word and is read by number(), which also reports whatever is neither.
        if (!word(i, out)) {
            number(i, out);
        }
    }

    void number(std::size_t& i, Value& out) {
        const std::size_t start = i;
        std::size_t j = i;
        const std::size_t n = s_.size();
        if (s_[j] == '-') {
            ++j;
            if (j >= n) {
                fail("Expecting value", start);
            }
        }
        if (s_[j] >= '1' && s_[j] <= '9') {
            ++j;
            while (j < n && isDigit(s_[j])) {
                ++j;
            }
        } else if (s_[j] == '0') {
            // A leading zero ends the integer part: of "012" only the 0 is read, and the caller
            // then stumbles over "12".
            ++j;
        } else {
            fail("Expecting value", start);
        }
        bool isFloat = false;
        // The point belongs to the number only if a digit follows. In "1." the value is 1 and the
        // point is left for the caller to reject.
        if (j + 1 < n && s_[j] == '.' && isDigit(s_[j + 1])) {
            isFloat = true;
            j += 2;
            while (j < n && isDigit(s_[j])) {
                ++j;
            }
        }
        if (j + 1 < n && (s_[j] == 'e' || s_[j] == 'E')) {
            // Kept for going back: "1e+" has an exponent without digits, so the number ends before
            // the 'e'.
            const std::size_t eStart = j;
            ++j;
            if (j + 1 < n && (s_[j] == '-' || s_[j] == '+')) {
                ++j;
            }
            while (j < n && isDigit(s_[j])) {
                ++j;
            }
            // If the last character taken is a digit the exponent had one; otherwise it is the 'e'
            // or the sign.
            if (isDigit(s_[j - 1])) {
                isFloat = true;
            } else {
                j = eStart;
            }
        }
        i = j;
        const auto text = s_.substr(start, j - start);
        if (isFloat) {
            // Having a fraction or an exponent decides the type, so "1e5" becomes a float although
            // it is whole.
            out = decimalToDouble(text);
            return;
        }
        std::int64_t signedValue = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), signedValue).ec == std::errc()) {
            out = signedValue;
            return;
        }
        // Values too large for a signed 64-bit integer get a second chance without a sign:
        // 9223372036854775808 fits here.
        std::uint64_t unsignedValue = 0;
        if (text.front() != '-' &&
            std::from_chars(text.data(), text.data() + text.size(), unsignedValue).ec == std::errc()) {
            out = unsignedValue;
            return;
        }
        // Still larger integers become the nearest double and lose digits: 18446744073709551616 is
        // kept as 1.8446744073709552e+19.
        out = decimalToDouble(text);
    }

    // Four hex digits at i, or -1.
    long hex4(std::size_t i) const {
        // The caller must have checked that four characters are there. The result is at most
        // 0xffff, so -1 is free to mean failure.
        long c = 0;
        for (std::size_t k = i; k < i + 4; ++k) {
            const char d = s_[k];
            int v = 0;
            if (d >= '0' && d <= '9') {
                v = d - '0';
            } else if (d >= 'a' && d <= 'f') {
                v = d - 'a' + 10;
            } else if (d >= 'A' && d <= 'F') {
                v = d - 'A' + 10;
            } else {
                return -1;
            }
            c = (c << 4) | v;
        }
        return c;
    }

    // The text whose opening quote is at i, into `out`; leaves i past the closing quote.
    void string(std::size_t& i, std::string& out) {
        const std::size_t begin = i;
        const std::size_t n = s_.size();
        // Most texts are plain ASCII without escapes: copied at once.
        std::size_t next = i + 1;
        // Collects the bits of the bytes passed; its top bit is set if one of them was not ASCII,
        // which saves a test in the loop.
        unsigned char seen = 0;
        while (next < n) {
            const auto c = static_cast<unsigned char>(s_[next]);
            if (c == '"' || c == '\\' || c < 0x20) {
                break;
            }
            seen |= c;
            ++next;
        }
        // Anything else, be it an escape, a non-ASCII byte, a control or a missing quote, is read
        // again from the start by the slower loop, which also finds the errors.
        if (next < n && s_[next] == '"' && seen < 0x80) {
            out.assign(s_.data() + i + 1, next - i - 1);
            i = next + 1;
            return;
        }
        // Clearing keeps the memory, so later texts with escapes can use the same buffer.
        escaped_.clear();
        std::size_t j = i + 1;
        while (true) {
            next = j;
            while (next < n && s_[next] != '"' && s_[next] != '\\') {
                if (static_cast<unsigned char>(s_[next]) < 0x20) {
                    fail("Invalid control character at", next);
                }
                ++next;
            }
            if (next >= n) {
                // Reported at the opening quote, as Python does, since the end of the text would
                // not show which string was left open.
                fail("Unterminated string starting at", begin);
            }
            // The run ends at a quote, a backslash or the end of the string, and these are ASCII,
            // so a valid sequence of several bytes is not cut in two.
            appendValidUtf8(escaped_, s_.substr(j, next - j));
            if (s_[next] == '"') {
                i = next + 1;
                out.assign(escaped_);
                return;
            }
            // A backslash escape.
            ++next;
            if (next == n) {
                fail("Unterminated string starting at", begin);
            }
            const char e = s_[next];
            if (e != 'u') {
                j = next + 1;
                switch (e) {
                case '"': escaped_ += '"'; break;
                case '\\': escaped_ += '\\'; break;
                case '/': escaped_ += '/'; break;
                case 'b': escaped_ += '\b'; break;
                case 'f': escaped_ += '\f'; break;
                case 'n': escaped_ += '\n'; break;
                case 'r': escaped_ += '\r'; break;
                case 't': escaped_ += '\t'; break;
                // j is already two past the backslash, so the error points at the backslash.
                default: fail("Invalid \\escape", j - 2);
                }
                continue;
            }
            ++next;
            std::size_t end = next + 4;
            // Requires a character after the four digits as well, since at least the closing quote
            // has to follow; hex4() can then read without a check of its own.
            if (end >= n) {
                fail("Invalid \\uXXXX escape", next - 1);
            }
            long c = hex4(next);
            if (c < 0) {
                fail("Invalid \\uXXXX escape", end - 5);
            }
            // A high surrogate is joined with the escape right behind it. The six extra characters
            // must be there, with at least one more behind them, before they are read.
            if (c >= 0xd800 && c <= 0xdbff && end + 6 < n && s_[end] == '\\' && s_[end + 1] == 'u') {
                const long c2 = hex4(end + 2);
                if (c2 < 0) {
                    fail("Invalid \\uXXXX escape", end + 1);
                }
                if (c2 >= 0xdc00 && c2 <= 0xdfff) {
                    // Joins the halves: d83d and de00 give 0x10000 + (0x3d << 10) + 0x200, which
                    // is U+1F600. If the second escape is no low surrogate end does not move, and
                    // the next round reads that escape on its own.
                    c = 0x10000 + ((c - 0xd800) << 10) + (c2 - 0xdc00);
                    end += 6;
                }
            }
            if (c >= 0xd800 && c <= 0xdfff) {
                c = 0xfffd;  // a lone surrogate has no UTF-8 form
            }
            appendUtf8(escaped_, static_cast<char32_t>(c));
            j = end;
        }
    }

    // Copies text, replacing bytes that are not valid UTF-8 with U+FFFD.
    static void appendValidUtf8(std::string& out, std::string_view text) {
        // Start of the stretch not yet copied; valid text is copied in long pieces, and only an
        // invalid byte interrupts them.
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size();) {
            if (static_cast<unsigned char>(text[i]) < 0x80) {
                ++i;
                continue;
            }
            const std::size_t at = i;
            const char32_t c = nextCodePoint(text, i);
            // The decoder gives these codes for invalid bytes only, since it refuses encoded
            // surrogates. The byte 0xff between 'a' and 'b' flushes "a", adds U+FFFD and starts
            // the next stretch at 'b'.
            if (c >= kSurrogateEscape + 0x80 && c <= kSurrogateEscape + 0xff && i == at + 1) {
                out.append(text.substr(start, at - start));
                appendUtf8(out, 0xfffd);
                start = i;
            }
        }
        out.append(text.substr(start));
    }

    // Reads the items of the object or array opened at i up to `close`, one by one through
    // readItem(j), and leaves i past the closing character.
    template <class ReadItem>
    void items(std::size_t& i, int depth, char close, ReadItem readItem) {
        if (depth > kMaxDepth) {
            throw std::invalid_argument("maximum recursion depth exceeded while decoding a JSON document");
        }
        std::size_t j = skipSpace(i + 1);
        const std::size_t n = s_.size();
        // A closing bracket right away is an empty container. At the end of the text the loop is
        // entered all the same, so that readItem() reports the fitting error.
        if (j >= n || s_[j] != close) {
            while (true) {
                readItem(j);
                j = skipSpace(j);
                if (j < n && s_[j] == close) {
                    break;
                }
                if (j >= n || s_[j] != ',') {
                    fail("Expecting ',' delimiter", j);
                }
                // After a comma an item must follow: in "[1,]" readItem() meets the bracket and
                // fails with "Expecting value".
                j = skipSpace(j + 1);
            }
        }
        i = j + 1;
    }

    void object(std::size_t& i, int depth, Value& out) {
        // Nested objects take their members out of the builder before the member that holds them
        // is added, so what lies past the mark at the end belongs to this object.
        const std::size_t mark = builder_.memberMark();
        items(i, depth, '}', [&](std::size_t& j) {
            if (j >= s_.size() || s_[j] != '"') {
                fail("Expecting property name enclosed in double quotes", j);
            }
            std::string key;
            string(j, key);
            j = skipSpace(j);
            if (j >= s_.size() || s_[j] != ':') {
                fail("Expecting ':' delimiter", j);
            }
            // The item starts after white space that value() would not skip itself.
            j = skipSpace(j + 1);
            Value item;
            value(j, depth, item);
            builder_.addMember(std::move(key), std::move(item));
        });
        out = builder_.takeObject(mark);
    }

    void array(std::size_t& i, int depth, Value& out) {
        // Works like the mark in object(), but counts list items, which the builder keeps apart
        // from members.
        const std::size_t mark = builder_.itemMark();
        items(i, depth, ']', [&](std::size_t& j) {
            Value item;
            value(j, depth, item);
            builder_.addItem(std::move(item), s_.size() - j);
        });
        out = builder_.takeArray(mark);
    }
};

}  // namespace

Value jsonLoads(std::string_view text) {
    return Loader(text).document();
}

// -----------------------------------------------------------------------------------------
// round, float(), bool()

double roundHalfEven(double x, int ndigits) {
    // Rounds the exact decimal digits of x as text. Scaling by a power of ten would add an error
    // of its own: 2.675 is stored slightly below that value, so two digits must give 2.67.
    if (!std::isfinite(x)) {
        return x;
    }
    // Beyond these the result is x itself, or a zero of x's sign (as Python decides).
    constexpr int kMaxDigits = 323;
    constexpr int kMinDigits = -308;
    if (ndigits > kMaxDigits) {
        return x;
    }
    if (ndigits < kMinDigits) {
        // Multiplying keeps the sign, so a negative x gives -0.0.
        return 0.0 * x;
    }
    const bool negative = std::signbit(x);
    if (x == 0.0) {
        return x;
    }
    // The exact decimal expansion of |x|: a double with binary exponent e has at most
    // 53 - e binary, hence as many decimal, fraction digits.
    int binExp = 0;
    // frexp gives the exponent for a fraction from 0.5 up to 1: for 2.5 it is 2, so 51 decimal
    // places are enough to write the value without loss.
    std::frexp(x, &binExp);
    const int precision = std::max(0, 53 - binExp);
    // The 400 extra places leave room for the integer part, which has at most 309 digits, and for
    // the point.
    std::string buf(static_cast<std::size_t>(precision) + 400, '\0');
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(x), std::chars_format::fixed, precision);
    const std::string_view exact(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    const auto point = exact.find('.');
    std::string digits(exact.substr(0, point));
    const long long intLen = static_cast<long long>(digits.size());
    if (point != std::string_view::npos) {
        digits += exact.substr(point + 1);
    }
    // How many leading digits survive: 1234.5 has four integer digits, so keep is 5 for one
    // decimal place and 2 for -2.
    const long long keep = intLen + ndigits;
    if (keep >= static_cast<long long>(digits.size())) {
        return x;  // already exact at that many digits
    }
    std::string kept = keep > 0 ? digits.substr(0, static_cast<std::size_t>(keep)) : std::string();
    bool up = false;
    // A negative keep means that x is below a tenth of the rounding unit, as with 5 rounded to
    // hundreds; kept is empty then and the result is zero.
    if (keep >= 0) {
        const std::string_view rest = std::string_view(digits).substr(static_cast<std::size_t>(keep));
        if (rest[0] > '5') {
            up = true;
        } else if (rest[0] == '5') {
            // Exactly half goes to the even neighbour: 2.5 keeps the even 2, 1.5 goes up from the
            // odd 1. One non-zero digit further on puts the value above the half. With nothing
            // kept the neighbour is 0, which is even.
            const bool above = rest.find_first_not_of('0', 1) != std::string_view::npos;
            const bool odd = !kept.empty() && ((kept.back() - '0') % 2 == 1);
            up = above || odd;
        }
    }
    if (up) {
        // Carries by hand: in "199" the nines turn to zeros and the 1 to 2. If all digits are
        // nines, or none is kept, a new 1 goes in front: "99" becomes "100", and 51 rounded to
        // hundreds becomes "1".
        std::size_t k = kept.size();
        while (k > 0 && kept[k - 1] == '9') {
            kept[--k] = '0';
        }
        if (k == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[k - 1];
        }
    }
    if (kept.empty() || kept.find_first_not_of('0') == std::string::npos) {
        // A value rounded away keeps its sign, so -0.4 gives -0.0.
        return negative ? -0.0 : 0.0;
    }
    // Lets the parser find the nearest double: "267e-2" gives 2.67. Dividing by a power of ten
    // would round a second time.
    const std::string text = kept + "e" + std::to_string(-ndigits);
    const double magnitude = decimalToDouble(text);
    // Rounding up can leave the range of a double: 1.7e308 with -308 digits becomes "2e308".
    if (std::isinf(magnitude)) {
        throw std::overflow_error("rounded value too large to represent");
    }
    return negative ? -magnitude : magnitude;
}

std::optional<double> parseFloat(std::string_view text) {
    // As Python does: Unicode white space becomes a blank and Unicode decimal digits their
    // ASCII digit; any other non-ASCII character makes the text invalid.
    std::string ascii;
    ascii.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        if (c < 0x80) {
            // A NUL is refused at once, even at the edges where blanks would be stripped.
            if (c == 0) {
                return std::nullopt;
            }
            // Only these ASCII blanks are stripped; the ASCII separators 0x1c..0x1f are not.
            const bool blank = c == ' ' || (c >= '\t' && c <= '\r');
            // With every blank turned into the same character the trimming below has to look for
            // one only. Blanks inside the number remain and fail the checks further down.
            ascii += blank ? ' ' : static_cast<char>(c);
        } else if (isPySpace(c)) {
            ascii += ' ';
        } else if (const int d = decimalValue(c); d >= 0) {
            // U+0665 becomes '5', and digits of different scripts may be mixed. Invalid bytes come
            // from the decoder as surrogates, which are neither blank nor digit, and end in the
            // refusal below.
            ascii += static_cast<char>('0' + d);
        } else {
            return std::nullopt;
        }
    }
    const auto first = ascii.find_first_not_of(' ');
    // Empty text, or nothing but blanks.
    if (first == std::string::npos) {
        return std::nullopt;
    }
    std::string_view s(ascii);
    s = s.substr(first, ascii.find_last_not_of(' ') - first + 1);

    // Underscores only between two digits, then dropped.
    std::string compact;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_') {
            // "1_000" becomes "1000"; "_1", "1__0" and "1_.5" are refused. The ends are tested
            // before the neighbours are read.
            if (i == 0 || i + 1 >= s.size() || !isDigit(s[i - 1]) || !isDigit(s[i + 1])) {
                return std::nullopt;
            }
            continue;
        }
        compact += s[i];
    }
    std::string_view body(compact);
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        // One sign at most: in "--1" the second one is left in the body, where no digit is found.
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    std::string lower;
    for (char c : body) {
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    // The words are compared in lower case and before the digits are counted, as they have none.
    if (lower == "inf" || lower == "infinity") {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (lower == "nan") {
        return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
    }
    // digits [. digits] [e [sign] digits], at least one mantissa digit.
    std::size_t i = 0;
    std::size_t mantissaDigits = 0;
    while (i < body.size() && isDigit(body[i])) {
        ++i, ++mantissaDigits;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && isDigit(body[i])) {
            ++i, ++mantissaDigits;
        }
    }
    // "5." and ".5" pass with one digit on either side; a lone "." and an exponent without a
    // mantissa do not.
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            ++i;
        }
        std::size_t expDigits = 0;
        while (i < body.size() && isDigit(body[i])) {
            ++i, ++expDigits;
        }
        // An exponent without digits makes the whole text invalid here, while the JSON reader goes
        // back and ends the number before the 'e'.
        if (expDigits == 0) {
            return std::nullopt;
        }
    }
    // Something is left over, as in "1.5x", in "0x10", or after a blank inside the text.
    if (i != body.size()) {
        return std::nullopt;
    }
    // The checks above guarantee the well-formed text that decimalToDouble() asks for. Too large a
    // number gives infinity and not a refusal.
    const double magnitude = decimalToDouble(body);
    return negative ? -magnitude : magnitude;
}

// Zero, null and whatever is empty are false. The content of a string does not count, so "0" and
// "False" are true.
bool truthy(const Value& value) {
    switch (value.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
        return false;
    case Value::value_t::boolean:
        return value.get<bool>();
    case Value::value_t::number_integer:
        // Signed and unsigned numbers are read in their own types, so that large unsigned values
        // do not pass through a signed one.
        return value.get<std::int64_t>() != 0;
    case Value::value_t::number_unsigned:
        return value.get<std::uint64_t>() != 0;
    case Value::value_t::number_float:
        return value.get<double>() != 0.0;  // NaN is true, as in Python
    case Value::value_t::string:
        return !value.get_ref<const std::string&>().empty();
    case Value::value_t::array:
    case Value::value_t::object:
        return !value.empty();
    case Value::value_t::binary:
        return !value.get_binary().empty();
    }
    return false;
}

// Turns four characters of six bits into three bytes, writing a byte as soon as its bits are
// there. Characters outside the alphabet, such as line breaks, are skipped rather than refused.
std::string b64decode(std::string_view text) {
    // The decoding loop of binascii.a2b_base64 in its lenient mode.
    auto sextet = [](unsigned char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    // quadPos is the place in the group of four, leftChar the bits read but not yet written, and
    // pads the '=' signs since the last data character.
    int quadPos = 0;
    int leftChar = 0;
    int pads = 0;
    std::size_t dataChars = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) throw std::invalid_argument("string argument should contain only ASCII characters");
        if (c == '=') {
            // At place 2 two signs are needed, at place 3 one; earlier ones are passed over and
            // not even counted. "TQ==" writes 19 << 2 | 16 >> 4 = 77, which is "M", and returns at
            // the second sign; what follows is not read.
            if (quadPos >= 2 && quadPos + ++pads >= 4) return out;  // a complete padding ends the data
            continue;
        }
        const int value = sextet(c);
        if (value < 0) continue;
        ++dataChars;
        // Padding counts only without data in between, so a sign before this character does not
        // add to one after it.
        pads = 0;
        switch (quadPos) {
        case 0:
            quadPos = 1;
            leftChar = value;
            break;
        case 1:
            quadPos = 2;
            out.push_back(static_cast<char>((leftChar << 2) | (value >> 4)));
            // Two of the six bits went into the byte just written, so four are carried on; the
            // next place carries two and the last none.
            leftChar = value & 0x0f;
            break;
        case 2:
            quadPos = 3;
            out.push_back(static_cast<char>((leftChar << 4) | (value >> 2)));
            leftChar = value & 0x03;
            break;
        default:
            quadPos = 0;
            out.push_back(static_cast<char>((leftChar << 6) | value));
            leftChar = 0;
            break;
        }
    }
    // A single character in the last group holds six bits, too few for a byte, so this is a wrong
    // length and not a matter of padding.
    if (quadPos == 1) {
        throw std::invalid_argument("Invalid base64-encoded string: number of data characters (" +
                                    std::to_string(dataChars) + ") cannot be 1 more than a multiple of 4");
    }
    // Two or three characters in the last group without their full padding. The bytes already
    // decoded are not returned.
    if (quadPos != 0) throw std::invalid_argument("Incorrect padding");
    return out;
}

std::string osErrorText(int code, const std::string& path) {
    // Has the form of Python's OSError text, with the path in repr quotes: code 2 gives [Errno 2]
    // No such file or directory: 'a.txt'.
    return "[Errno " + std::to_string(code) + "] " + std::strerror(code) + ": " + repr(path);
}

}  // namespace common::pycompat
