// What a processor holds when it leaves the factory: every block set to the values the editor's
// channel objects start with, ten stored programs and twenty library effects that are copies of
// them, each with a name. The simulated processor starts from this, so a newcomer who connects
// to it sees flat curves at 0 dB instead of the all-zero memory of a blank image.
#pragma once

#include "core/model/DataDefine.h"

void FillFactoryMemory(ParameterImage& image);
