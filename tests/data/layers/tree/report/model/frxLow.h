#pragma once
// A model header reaching up into the views: refused.
#include "report/views/frxHigh.h"
// Allowed: common is below the model.
#include "common/frxBase.h"
