#pragma once

// Graphics device interface.

#include "windef.h"
