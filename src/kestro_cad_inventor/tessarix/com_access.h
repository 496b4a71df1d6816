#pragma once
// The automation short forms and the path rule the Inventor integration uses: the CAD layer's.
#include "tessarix/access.h"

namespace kestro_cad_inventor::access {
using namespace tessarix::access;
}  // namespace kestro_cad_inventor::access
