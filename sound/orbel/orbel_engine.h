// orbel_engine.h - the Orbel chip as a software SID engine of the sound
// core: its record of operations (SidEngine 1).
//
// The engine is cycle-based: the core hands it the machine cycles that
// passed and takes the samples they yield. Configuration comes from the SID
// settings (model, filters, sampling method and pass band); the chip's
// state goes to and from the engine-neutral record of the "SIDEXTENDED"
// snapshot module.
#pragma once

#include "sound/sid.h"

extern const sid_engine_ops orbel_engine_ops;
