// Harp: the strummed harp of eight strings, the same instrument as Lyrion.
#pragma once

#include "processors/strings/StrummedHarp.h"

namespace zelta {

class Harp final : public StrummedHarp {};

}  // namespace zelta
