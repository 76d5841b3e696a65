// Lyrion: the strummed harp of eight strings played by one "Hand" control.
#pragma once

#include "processors/strings/StrummedHarp.h"

class Lyrion final : public StrummedHarp {};
