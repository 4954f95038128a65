#pragma once
// The views the drum panel's frame places beside the pad grid: the kit browser
// (panels/tamblo/browser.h) and the pad editor (panels/tamblo/editor.h).
#include "panels/tamblo/browser.h"
#include "panels/tamblo/editor.h"
