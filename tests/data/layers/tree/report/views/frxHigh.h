#pragma once
// Allowed: the model is below the views.
#include "report/model/frxLow.h"
// A bare name without its folder: refused.
#include "frxBase.h"
