#pragma once
// The rewrite of a flat-pattern DXF file in which every bend line becomes two short marks, one
// at each end of the line, as a press-brake operator wants them.
#include <string>
#include <vector>

namespace kestro_cad_inventor::dxfbends {

inline constexpr const char* BEND_LAYER = "G";
inline constexpr double BEND_LINE_LENGTH = 3;

// Reads `temp_path` (one character per byte), writes the rewritten lines joined by CR LF to
// `out_path` and deletes `temp_path`. The output replaces an existing file only once it is
// complete; the export at `temp_path` is deleted only once the output is written, so a failed
// rewrite loses nothing (the error reaches the caller).
void shorten_file(const std::string& temp_path, const std::string& out_path, const std::string& layer = BEND_LAYER,
                  double length = BEND_LINE_LENGTH);
// The pure rewrite of the lines of a DXF file (without line ends). Never fails on malformed
// content: what it cannot read it leaves unchanged.
std::vector<std::string> shorten_lines(const std::vector<std::string>& dxf_lines, const std::string& layer = BEND_LAYER,
                                       double length = BEND_LINE_LENGTH);
// A coordinate as DXF text: fixed point with 12 decimals, trailing zeros removed, at least one
// digit after the point.
std::string _number(double value);

}  // namespace kestro_cad_inventor::dxfbends
