#include "common/pycompat.h"
