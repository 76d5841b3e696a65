// Lyrion: the strummed harp of eight strings played by one "Hand" control.
#pragma once

#include "processors/strings/StrummedHarp.h"

namespace zelta {

class Lyrion final : public StrummedHarp {};

}  // namespace zelta
